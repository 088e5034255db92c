#pragma once
// What the operating system tells about processes and sockets. One implementation per OS:
// os_linux.cpp reads /proc; a macOS one would ask libproc (proc_pidinfo, proc_pidfdinfo).
#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "shell/result.hpp"

namespace tessel {

// One process as the OS describes it now.
struct ProcessFacts {
  pid_t pid = 0;
  pid_t ppid = 0;
  uid_t uid = 0;                   // the real user id
  std::uint64_t start_time = 0;    // since boot, in the OS's own unit; tells a pid's reuse apart
  std::string name;                // the short command name; may be cut short by the OS
  std::filesystem::path exe;       // the running executable, links resolved; empty when unreadable
  std::vector<std::string> argv;   // empty when unreadable
};

// The error is the OS error's text; a pid that names no live process is ESRCH's.
Result<ProcessFacts> process_facts(pid_t pid);

// Who listens for TCP connections to 127.0.0.1:<port>.
struct PortOwner {
  enum class Kind {
    Nobody,  // no socket listens there
    Tree,    // every listening socket is held by the given process or a descendant of it
    Other,   // at least one is not
  } kind = Kind::Nobody;
  // For Other: the processes that hold such a socket and are not of the tree, as far as this
  // user may see them, and the users the sockets belong to.
  std::vector<ProcessFacts> holders;
  std::vector<uid_t> users;
};

// Every socket that can take a connection to 127.0.0.1:<port> counts: IPv4 on 127.0.0.1 or
// 0.0.0.0, IPv6 on :: (dual-stack), ::ffff:127.0.0.1 or ::ffff:0.0.0.0. A `root` of 0 or less
// has no tree.
PortOwner loopback_port_owner(std::uint16_t port, pid_t root);

// Names an Other's holders for the user: "pid 4242 (python3), pid 4243 (node)"; failing those,
// the sockets' users ("a program of user 65534 (nobody)"); failing those, that they are hidden.
std::string describe_port_holders(const PortOwner& owner);

}  // namespace tessel
