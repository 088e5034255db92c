#pragma once
// The steps of one download in an app window: saved in the user's Download folder under a name
// that replaces nothing, written inside a part folder of its own until whole, and told in a bar
// below the page while it runs and once it is saved or has failed.
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/base/result.hpp"

namespace tessel::host {

// A download that ends sooner shows only its outcome.
inline constexpr std::chrono::milliseconds SHOW_PROGRESS_AFTER{1000};
// The bar is brought up to date on a clock rather than for every chunk the engine reports, which
// would cost a large download much of its speed.
inline constexpr std::chrono::milliseconds PROGRESS_EVERY{250};
// How long an outcome stays unless dismissed.
inline constexpr std::chrono::seconds OUTCOME_STAYS{15};

// "12 bytes", "1.5 kB", "3.2 MB": sizes as the desktop's file managers write them.
std::string size_text(std::uint64_t bytes);

class DownloadSteps {
 public:
  // Where the engine writes the file the page suggested `suggested` for: inside a new part folder
  // in the Download folder. An error stops the download.
  Result<std::filesystem::path> destination(std::string_view suggested);
  // The engine stopped: for `why`, or because the user cancelled.
  void failed(std::string_view why);
  void cancelled() { cancelled_ = true; }

  struct Outcome {
    std::string text;  // for the bar
    bool saved = false;
  };
  // The engine is done: the file moved into place, or what went wrong, told on stderr too. None
  // when the user cancelled it: it leaves nothing.
  std::optional<Outcome> finished();
  // The partial file and its folder go; an unfinished download left with the app.
  void abandon();

  std::string progress_text(std::uint64_t received, std::uint64_t total) const;
  const std::filesystem::path& saved() const { return saved_; }

 private:
  Outcome failure(const std::string& why);
  std::string name_;  // the safe name, before any number is added
  std::filesystem::path folder_, part_, saved_;
  std::string error_;  // why it stopped
  bool failed_ = false, cancelled_ = false;
};

}  // namespace tessel::host
