/*
 * Reads the live server's pid and generation under the ServerProc lock, asks loopback_port_owner
 * who holds SERVER_PORT, and turns the answer into a FrontendOwner, with a message for the user
 * when another program holds it.
 */
#include "server/port_check.hpp"

#include "product/paths.hpp"
#include "server/process.hpp"

namespace tessel {

std::string port_taken_message(const PortOwner& owner) {
  return "Port " + std::to_string(SERVER_PORT) + " on 127.0.0.1 is held by another program, " +
         describe_port_holders(owner) + ", so the app's server could not start. Quit that program, then start " +
         std::string(PRODUCT_NAME) + " again.";
}

FrontendOwner server_port_owner(const AppHandle& app) {
  pid_t server = 0;
  std::uint64_t generation = 0;
  if (auto proc = app.state<ServerProc>()) {
    std::lock_guard guard(proc->lock);
    // Both stay 0 unless the server is still live, since a reaped child's pid may already belong
    // to another process.
    if (proc->child && !proc->child->reaped && !proc->ended) {
      server = proc->child->pid;
      generation = proc->generation;
    }
  }
  auto owner = loopback_port_owner(SERVER_PORT, server);
  switch (owner.kind) {
    case PortOwner::Kind::Tree: return {.own_server = true, .generation = generation};
    case PortOwner::Kind::Nobody: return {};
    case PortOwner::Kind::Other: return {.taken_by = port_taken_message(owner)};
  }
  // Reached only if the kind holds a value outside the three cases.
  return {};
}

}  // namespace tessel
