/*
 * Runs the app on a fake backend whose resource directory has no server bundle. It checks that
 * run_with returns 1, reports the failed setup hook on stderr and builds no window.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "app/lifecycle.hpp"
#include "fake_backend.hpp"

namespace tessel {
namespace {

TEST(Lifecycle, FailingServerStartIsAFatalSetupError) {
  auto home = std::filesystem::temp_directory_path() / ("tessel-lifecycle-" + std::to_string(getpid()));
  std::filesystem::create_directories(home);
  std::string old_home = std::getenv("HOME") ? std::getenv("HOME") : "";
  setenv("HOME", home.c_str(), 1);

  auto backend = std::make_unique<testing::FakeBackend>();
  backend->resources = home / "no-resources";  // no server.tar.gz there
  int builds = 0;
  backend->on_build = [&](const WindowSpec&) {
    ++builds;
    return Status{};
  };
  ::testing::internal::CaptureStderr();
  int status = run_with(std::move(backend));
  std::string err = ::testing::internal::GetCapturedStderr();

  EXPECT_EQ(status, 1);
  EXPECT_NE(err.find("Failed to setup app: error encountered during setup hook: server bundle extraction failed\n"),
            std::string::npos)
      << err;
  // The counter shows that setup failed before any window was built.
  EXPECT_EQ(builds, 0);
  setenv("HOME", old_home.c_str(), 1);
  std::filesystem::remove_all(home);
}

}  // namespace
}  // namespace tessel
