#pragma once
// Whether what answers on the server's port is the server this run started.
#include "shell/core/shell.hpp"
#include "shell/os/os.hpp"

namespace tessel {

// What the user is told when another program holds the port.
std::string port_taken_message(const PortOwner& owner);

// The server's port as the shell asks about it: the server in `ServerProc` (or a process it
// started) listens there, another program does, or nothing does. Once the server has ended or
// been killed at Exit, nothing is the app's own any more.
FrontendOwner server_port_owner(const AppHandle& app);

}  // namespace tessel
