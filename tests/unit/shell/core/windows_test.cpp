#include <vector>

#include <gtest/gtest.h>

#include "shell/core/windows.hpp"

namespace tessel {
namespace {

TEST(WindowRegistry, OneWindowPerLabelUntilItGoes) {
  WindowRegistry windows;
  auto first = windows.reserve("main");
  ASSERT_TRUE(first);
  EXPECT_EQ(windows.reserve("main").error(), "a window with label `main` already exists");
  auto login = windows.reserve("login-x").value();
  EXPECT_EQ(windows.all(), (std::vector<Window>{login, *first}));

  windows.release(*first);
  auto second = windows.reserve("main").value();
  EXPECT_NE(second.id, first->id);
  // The first window's late goodbye leaves the window that has its label now.
  windows.release(*first);
  EXPECT_EQ(windows.find("main"), second);
  windows.release("main");
  EXPECT_FALSE(windows.find("main"));
}

}  // namespace
}  // namespace tessel
