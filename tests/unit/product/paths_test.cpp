/*
 * Checks that data_root reads HOME at each call: a value taken earlier keeps the old HOME, while a
 * later call follows the new one.
 */
#include "product/paths.hpp"

#include <gtest/gtest.h>

#include "server_fixtures.hpp"

namespace tessel {
namespace {

using testing::ScopedEnv;
namespace fs = std::filesystem;

TEST(DataRoot, ReadsHomeAfreshOnEveryCall) {
  ScopedEnv first("HOME", "/one");
  auto a = data_root();
  ScopedEnv second("HOME", "/two");
  EXPECT_EQ(a, fs::path("/one/Library/Application Support/Carrowby Tessel"));
  EXPECT_EQ(data_root(), fs::path("/two/Library/Application Support/Carrowby Tessel"));
}

}  // namespace
}  // namespace tessel
