/*
 * Checks DownloadSteps, which takes a download from the name a page suggests to a file in the
 * user's Downloads folder and a line telling how it went. The calls come in order: destination
 * picks the path the engine writes to, failed or cancelled may record an end, and finished gives
 * the outcome, or nothing after a cancel. abandon drops a download that will not finish. Each test
 * runs under a temporary HOME, so the folder is made inside it.
 */
#include "shell/host/downloads.hpp"

#include <fstream>

#include <gtest/gtest.h>

#include "server_fixtures.hpp"

namespace tessel::host {
namespace {

namespace fs = std::filesystem;
using testing::ScopedEnv;
using testing::TempDir;

// A Download folder of its own, in a home of its own.
struct Home {
  // HOME points at the temporary root and XDG_CONFIG_HOME is unset, so the Downloads folder is
  // looked for under this root.
  TempDir root;
  ScopedEnv home{"HOME", root.path().string()};
  ScopedEnv config{"XDG_CONFIG_HOME", std::nullopt};
  fs::path folder() const { return root.path() / "Downloads"; }
};

// One download through its steps: the engine writes `text` where it is told.
std::optional<DownloadSteps::Outcome> download(DownloadSteps& steps, std::string_view suggested,
                                               const std::string& text = "x") {
  // Nothing when no destination can be made; otherwise the text is written to that path, as the
  // engine would write it.
  auto destination = steps.destination(suggested);
  if (!destination) return std::nullopt;
  std::ofstream(*destination) << text;
  return steps.finished();
}

TEST(DownloadSteps, NamesNeverReplaceAFileAndOddNamesAreMadeSafe) {
  Home home;
  struct Case {
    const char* suggested;
    const char* saved;
  };
  // The cases run in turn in one folder, so each repeated name finds the earlier ones already
  // there. The counter goes before the whole of a double extension, and path separators become
  // underscores. A leading dot is dropped, and an empty name becomes `download`.
  const Case cases[] = {
      {"notes.txt", "notes.txt"},
      {"notes.txt", "notes (1).txt"},
      {"notes.txt", "notes (2).txt"},
      {"archive.tar.gz", "archive.tar.gz"},
      {"archive.tar.gz", "archive (1).tar.gz"},
      {"../../etc/passwd", "_.._etc_passwd"},
      {".hidden", "hidden"},
      {"", "download"},
  };
  for (const auto& c : cases) {
    DownloadSteps steps;
    auto outcome = download(steps, c.suggested);
    ASSERT_TRUE(outcome) << c.suggested;
    EXPECT_TRUE(outcome->saved) << outcome->text;
    EXPECT_EQ(steps.saved(), home.folder() / c.saved) << c.suggested;
    EXPECT_EQ(outcome->text, std::string("Saved ") + c.saved + " to Downloads");
  }
  // Nothing of the part folders is left.
  for (const auto& entry : fs::directory_iterator(home.folder()))
    EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
}

TEST(DownloadSteps, ALongNameKeepsItsExtensionWithinTheLimit) {
  Home home;
  DownloadSteps steps;
  // A 404-character name must be cut to at most 255 bytes while keeping .pdf at its end.
  auto outcome = download(steps, std::string(400, 'a') + ".pdf");
  ASSERT_TRUE(outcome && outcome->saved);
  const auto name = steps.saved().filename().string();
  EXPECT_LE(name.size(), 255u);
  EXPECT_TRUE(name.ends_with(".pdf")) << name;
}

TEST(DownloadSteps, AFailureOrCancelLeavesNothingAndSaysWhy) {
  Home home;
  DownloadSteps failed;
  ASSERT_TRUE(failed.destination("big.bin"));
  failed.failed("the server went away");
  auto outcome = failed.finished();
  ASSERT_TRUE(outcome);
  EXPECT_FALSE(outcome->saved);
  EXPECT_EQ(outcome->text, "Could not save big.bin: the server went away");

  DownloadSteps cancelled;
  ASSERT_TRUE(cancelled.destination("big.bin"));
  // The cancel is recorded first and then reported again as a failure with the reason `cancelled`;
  // finished then has nothing to show.
  cancelled.cancelled();
  cancelled.failed("cancelled");
  EXPECT_EQ(cancelled.finished(), std::nullopt);

  DownloadSteps abandoned;
  ASSERT_TRUE(abandoned.destination("big.bin"));
  // Abandoning removes whatever destination made, leaving the folder empty.
  abandoned.abandon();
  EXPECT_TRUE(fs::is_empty(home.folder()));
}

TEST(DownloadSteps, NoFolderStopsTheDownloadWithItsReason) {
  Home home;
  // A plain file takes the folder's place, so destination cannot make the folder. The outcome
  // keeps that reason and not the `cancelled` the engine reports afterwards.
  std::ofstream(home.folder()) << "a file where the folder would be";
  DownloadSteps steps;
  EXPECT_FALSE(steps.destination("a.txt"));
  steps.failed("cancelled");
  auto outcome = steps.finished();
  ASSERT_TRUE(outcome);
  EXPECT_TRUE(outcome->text.starts_with("Could not save a.txt: ")) << outcome->text;
  EXPECT_EQ(outcome->text.find("cancelled"), std::string::npos) << outcome->text;
}

TEST(DownloadSteps, ProgressIsToldInSizesPeopleRead) {
  // Sizes step by 1000, not 1024, with one decimal, so 1,536,000 bytes is 1.5 MB and 2048 bytes is
  // 2.0 kB.
  EXPECT_EQ(size_text(0), "0 bytes");
  EXPECT_EQ(size_text(1), "1 byte");
  EXPECT_EQ(size_text(999), "999 bytes");
  EXPECT_EQ(size_text(1000), "1.0 kB");
  EXPECT_EQ(size_text(1'536'000), "1.5 MB");
  EXPECT_EQ(size_text(3'000'000'000), "3.0 GB");
  Home home;
  DownloadSteps steps;
  ASSERT_TRUE(steps.destination("slow.bin"));
  // A total of 0 means the size is unknown, so only the amount so far is shown.
  EXPECT_EQ(steps.progress_text(2048, 0), "Downloading slow.bin (2.0 kB)");
  EXPECT_EQ(steps.progress_text(2048, 10'000), "Downloading slow.bin (2.0 kB of 10.0 kB)");
  steps.abandon();
}

}  // namespace
}  // namespace tessel::host
