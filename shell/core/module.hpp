#pragma once
// A module: a name, its operations, which pages call as "plugin:<module>|<operation>", and what
// it wants to hear of. The layer above the core installs each one (Builder::install); the core
// looks operations up by key and tells each module of pages and windows, without knowing any.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "shell/core/backend.hpp"
#include "shell/core/resources.hpp"

namespace tessel {

struct ModuleHost;

// Runs an operation the access check let through. Loop thread, as are the hooks below.
using OperationHandler = InvokeResult (*)(const ModuleHost&, const Invoke&);

struct Operation {
  std::string_view name;
  OperationHandler run;
};

struct Module {
  std::string_view name;
  std::span<const Operation> operations;
  // Observers, each optional.
  // A page gone: a new page committed in the web view `view`, or its window gone. Its listeners
  // are gone; `dropped` holds the resources it had, no longer among the pages'.
  void (*page_gone)(const ModuleHost&, const std::string& view, const PageResources& dropped) = nullptr;
  void (*window_built)(const ModuleHost&, const Window&) = nullptr;
  // The user chose the menu entry `id` (not a Predefined one, which the backend carries out).
  void (*menu_chosen)(const ModuleHost&, std::uint32_t id) = nullptr;
  void (*tray_clicked)(const ModuleHost&, const TrayClick&) = nullptr;
};

// The handler `module` has for the key `key`; none when the key names no operation of it.
OperationHandler find_operation(const Module& module, std::string_view key);

}  // namespace tessel
