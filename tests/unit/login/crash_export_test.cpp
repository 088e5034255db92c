// The cookie export under SIGKILL. A child process replaces the site's file over and over,
// alternating two texts, and is killed at a random moment; this is done hundreds of times.
// After every kill the file is absent (only until a first write has gone through), or one of
// the two texts whole. A killed write may leave its temporary file behind, but never more than
// that one at a time: the next export clears it.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "login/netscape.hpp"
#include "login_test_home.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;
using testing::mode_of;
using testing::read_file;
using testing::ScopedHome;

constexpr int KILLS = 300;

std::vector<CookieRecord> cookies(int count, const std::string& tag) {
  std::vector<CookieRecord> list;
  for (int i = 0; i < count; ++i)
    list.push_back({.name = tag + std::to_string(i),
                    .value = std::string(100, tag[0]),
                    .domain = ".tiktok.com",
                    .path = "/",
                    .secure = true});
  return list;
}

// The export's own temporaries for tiktok.txt: hidden names that begin with the file's name.
int temporaries(const fs::path& dir) {
  int n = 0;
  for (const auto& entry : fs::directory_iterator(dir))
    if (entry.path().filename().string().starts_with(".tiktok.txt.")) ++n;
  return n;
}

TEST(CrashExport, KilledAtRandomTheFileIsAlwaysWholeAndTemporariesDoNotPileUp) {
  ScopedHome home;
  // Texts of different lengths, so that a mix of the two, or a cut one, cannot pass for either.
  const auto first = cookies(2000, "a"), second = cookies(1300, "b");
  const std::string text_a = to_netscape(first, "www.tiktok.com");
  const std::string text_b = to_netscape(second, "www.tiktok.com");
  const fs::path file = home.cookies() / "tiktok.txt";

  // Kills spread over about three exports' time, so they land in every step of one.
  const auto start = std::chrono::steady_clock::now();
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(export_cookies(i % 2 ? second : first, "www.tiktok.com", "tiktok.txt"));
  const auto per_export =
      std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start) / 4;
  fs::remove(file);

  std::mt19937 random(std::random_device{}());
  std::uniform_int_distribution<long> delay_us(0, 3 * per_export.count());
  int absent = 0, whole_a = 0, whole_b = 0, kills_leaving_a_temporary = 0;
  bool written = false;
  for (int kill = 0; kill < KILLS; ++kill) {
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      for (;;) {
        if (!export_cookies(first, "www.tiktok.com", "tiktok.txt")) ::_exit(1);
        if (!export_cookies(second, "www.tiktok.com", "tiktok.txt")) ::_exit(1);
      }
    }
    ::usleep(static_cast<useconds_t>(delay_us(random)));
    ASSERT_EQ(::kill(pid, SIGKILL), 0);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFSIGNALED(status)) << "the exporting child failed on its own, status " << status;

    SCOPED_TRACE("kill " + std::to_string(kill + 1));
    if (!fs::exists(file)) {
      ASSERT_FALSE(written) << "the file vanished after a write had gone through";
      ++absent;
    } else {
      const std::string text = read_file(file);
      ASSERT_TRUE(text == text_a || text == text_b) << "the file holds " << text.size() << " bytes, neither text whole";
      ++(text == text_a ? whole_a : whole_b);
      EXPECT_EQ(mode_of(file), 0600);
      written = true;
    }
    const int left = temporaries(home.cookies());
    ASSERT_LE(left, 1) << "temporary files pile up";
    kills_leaving_a_temporary += left;
  }

  // The next export clears what the last kill left.
  ASSERT_TRUE(export_cookies(first, "www.tiktok.com", "tiktok.txt"));
  EXPECT_EQ(temporaries(home.cookies()), 0);
  EXPECT_EQ(read_file(file), text_a);

  std::cout << "kills: " << KILLS << " (delay 0.." << 3 * per_export.count() << " us); file absent " << absent
            << ", first text whole " << whole_a << ", second text whole " << whole_b << "; a temporary left by "
            << kills_leaving_a_temporary << " kills, never more than one\n";
}

// Only the temporaries of writers that are gone are cleared: one of this process (another
// thread may be writing it) or of a live process stays, and so does anything not named
// like the export's own.
TEST(CrashExport, NextExportClearsOnlyTemporariesOfDeadWriters) {
  ScopedHome home;
  pid_t dead = ::fork();
  ASSERT_GE(dead, 0);
  if (dead == 0) ::_exit(0);
  ASSERT_EQ(::waitpid(dead, nullptr, 0), dead);
  const std::string self = std::to_string(::getpid()), parent = std::to_string(::getppid());

  struct Case {
    std::string name;
    bool kept;
  };
  const std::vector<Case> cases{
      {".tiktok.txt." + std::to_string(dead) + ".Ab12Cd", false},
      {".tiktok.txt." + self + ".Ab12Cd", true},
      {".tiktok.txt." + parent + ".Ab12Cd", true},
      {".tiktok.txt.Ab12Cd", true},
      {".tiktok.txt.-1.Ab12Cd", true},
      {".x.txt." + std::to_string(dead) + ".Ab12Cd", true},
  };
  for (const auto& c : cases) testing::write_file(home.cookies() / c.name, "part");

  ASSERT_TRUE(export_cookies(cookies(1, "a"), "www.tiktok.com", "tiktok.txt"));
  for (const auto& c : cases) EXPECT_EQ(fs::exists(home.cookies() / c.name), c.kept) << c.name;
}

}  // namespace
}  // namespace tessel
