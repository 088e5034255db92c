/*
 * Checks the config that generate_config returns: its identity, front-end address, the single
 * main-window spec, the package information, the decoded default icon, and SemVer parsing and
 * rejection.
 */
#include <gtest/gtest.h>

#include "app/config.hpp"

namespace tessel {
namespace {

TEST(Config, IdentityAddressesAndSettings) {
  auto c = generate_config();
  ASSERT_TRUE(c) << c.error();
  EXPECT_EQ(c->product_name, "Carrowby Tessel");
  EXPECT_EQ(c->identifier, "com.carrowby.tessel");
  EXPECT_FALSE(c->main_binary_name);
  EXPECT_EQ(c->frontend_url.str(), "http://127.0.0.1:3017/");

  // The main window's, which the pages' new windows copy; the shell opens none itself.
  ASSERT_EQ(c->app.windows.size(), 1u);
  const WindowSpec& main = c->app.windows[0];
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.url.str(), "http://127.0.0.1:3017/");
  EXPECT_EQ(main.title, "Tessel");
  EXPECT_EQ(main.inner_size, (Size{1100, 780}));
  EXPECT_EQ(main.min_inner_size, (Size{380, 600}));
  EXPECT_FALSE(main.page);
}

TEST(Config, PackagingAndPackageInformation) {
  auto c = generate_config();
  ASSERT_TRUE(c);
  EXPECT_EQ(c->package.name, "Carrowby Tessel");
  EXPECT_EQ(c->package.version, (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(c->package.executable_name, "lumora");
}

TEST(Config, DefaultIconIsTheDecoded32PixelPng) {
  auto c = generate_config();
  ASSERT_TRUE(c);
  const auto& icon = c->default_icon;
  ASSERT_EQ(icon.width, 32u);
  ASSERT_EQ(icon.height, 32u);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  ASSERT_EQ(icon.rgba.size(), 4096u);
  // Row-major, with alpha as byte 3 of each pixel: (16,16) is (16*32+16)*4+3 = 2115.
  auto alpha = [&](int x, int y) { return icon.rgba[(y * 32 + x) * 4 + 3]; };
  // All four corners are fully transparent, while the centre is opaque.
  for (auto [x, y] : {std::pair{0, 0}, {31, 0}, {0, 31}, {31, 31}}) EXPECT_EQ(alpha(x, y), 0) << x << "," << y;
  EXPECT_EQ(alpha(16, 16), 255);
  // Built anew each time, but the pixels are the program's own, not copied.
  EXPECT_EQ(generate_config()->default_icon.rgba.data(), icon.rgba.data());
}

TEST(SemVer, ParsesAndRejects) {
  EXPECT_EQ(SemVer::parse("0.1.0"), (SemVer{0, 1, 0, "", ""}));
  EXPECT_EQ(SemVer::parse("1.2.3-rc.1+build.5")->str(), "1.2.3-rc.1+build.5");
  // Rejected: too few or too many parts, leading zeros, non-numbers, empty parts, and an empty
  // pre-release or build tag.
  for (const char* bad : {"", "1", "1.2", "1.2.3.4", "01.2.3", "1.2.x", "1.2.3-", "1.2.3+", "a.b.c", "1..3"})
    EXPECT_FALSE(SemVer::parse(bad)) << bad;
}

}  // namespace
}  // namespace tessel
