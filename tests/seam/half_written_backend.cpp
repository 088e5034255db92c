// A backend for a new platform that implements nothing yet. It does not compile, and that is
// the point: the compiler lists every method the platform's backend must write, each of which
// HACKING.md's Cocoa table names (check.sh holds the two together).
#include <memory>

#include "shell/core/backend.hpp"
#include "shell/host/desktop.hpp"

namespace tessel {

class HalfWrittenBackend : public Backend, public host::Desktop {};

std::unique_ptr<Backend> make_desktop_backend() { return std::make_unique<HalfWrittenBackend>(); }

}  // namespace tessel
