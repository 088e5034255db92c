#include "product/paths.hpp"

#include <gtest/gtest.h>

#include "server_fixtures.hpp"

namespace tessel {
namespace {

using testing::ScopedEnv;
namespace fs = std::filesystem;

struct HomeCase {
  const char* name;
  std::optional<std::string> home;
  fs::path expected;
};

void PrintTo(const HomeCase& c, std::ostream* os) { *os << c.name; }

class DataRootRule : public ::testing::TestWithParam<HomeCase> {};

TEST_P(DataRootRule, FollowsHome) {
  const auto& c = GetParam();
  ScopedEnv home("HOME", c.home);
  EXPECT_EQ(data_root().native(), c.expected.native());
  EXPECT_EQ(data_root_for(c.home).native(), c.expected.native());
}

INSTANTIATE_TEST_SUITE_P(
    DataRoot, DataRootRule,
    ::testing::Values(
        HomeCase{"Set", "/home/tess", "/home/tess/Library/Application Support/Carrowby Tessel"},
        HomeCase{"TrailingSlash", "/home/tess/", "/home/tess/Library/Application Support/Carrowby Tessel"},
        HomeCase{"Empty", "", "Library/Application Support/Carrowby Tessel"},
        HomeCase{"Unset", std::nullopt, "./Library/Application Support/Carrowby Tessel"},
        HomeCase{"NotUtf8", "\xff", "./Library/Application Support/Carrowby Tessel"},
        HomeCase{"Overlong", "/home/\xc0\xaf", "./Library/Application Support/Carrowby Tessel"},
        HomeCase{"NonAscii", "/home/tess\xc3\xa9", "/home/tess\xc3\xa9/Library/Application Support/Carrowby Tessel"}),
    [](const auto& info) { return info.param.name; });

TEST(DataRoot, ReadsHomeAfreshOnEveryCall) {
  ScopedEnv first("HOME", "/one");
  auto a = data_root();
  ScopedEnv second("HOME", "/two");
  EXPECT_EQ(a, fs::path("/one/Library/Application Support/Carrowby Tessel"));
  EXPECT_EQ(data_root(), fs::path("/two/Library/Application Support/Carrowby Tessel"));
}

}  // namespace
}  // namespace tessel
