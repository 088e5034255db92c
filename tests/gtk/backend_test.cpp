// The real GTK backend under the test display, without the app around it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include <unistd.h>

#include "shell/core/shell.hpp"

namespace tessel {
namespace {

// Threads the app starts (the main-window thread, login watchers) hold the backend and may
// let go of it last, after the loop has ended and while the process exits.
TEST(GtkBackend, LetGoOfOffTheLoopThreadAfterTheLoopEnds) {
  auto home = std::filesystem::temp_directory_path() / ("tessel-gtk-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);

  Config config;
  config.identifier = "com.carrowby.tessel.test";
  auto backend = make_desktop_backend();
  ASSERT_TRUE(backend->prepare(config));
  bool ready = false;
  LoopHooks hooks{
      .ready = [] { return Status{}; },
      .event =
          [&](const RunEvent& event) {
            if (event.kind != RunEventKind::Ready) return;
            ready = true;
            // A user's SIGTERM while the server is still coming up: no window yet.
            std::raise(SIGTERM);
          },
      .page_call = [](const Caller&, const std::string&, Json) -> InvokeResult { return Json(); },
  };
  ASSERT_TRUE(backend->run(config, std::move(hooks)));
  ASSERT_TRUE(ready);

  std::thread([&] { backend.reset(); }).join();
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace tessel
