/*
 * Carries one download from the engine's first question to its outcome. destination picks a safe
 * name and a new part folder inside the Download folder, failed and cancelled record how the
 * engine stopped, and finished either moves the file out of the part folder or removes that
 * folder. DownloadSteps keeps the name, the folders and the first error between these calls, so
 * destination comes before finished. Folder and file modes follow the umask the app started with,
 * or 022 when that is unknown.
 */
#include "shell/host/downloads.hpp"

#include <cstdio>
#include <utility>

#include "shell/os/downloads.hpp"
#include "shell/os/files.hpp"

namespace tessel::host {
namespace fs = std::filesystem;
namespace {

// What a browser started by the user would make: the umask the app was started with, not the
// narrower one it keeps for its own data.
mode_t user_umask() { return umask_before_private().value_or(022); }

}  // namespace

std::string size_text(std::uint64_t bytes) {
  // Units step by 1000, not 1024: 1500 bytes gives 1.5 and "1.5 kB", and 3,200,000 gives 3200,
  // then 3.2, "3.2 MB".
  if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
  static constexpr const char* UNITS[] = {"kB", "MB", "GB", "TB", "PB", "EB"};
  double value = static_cast<double>(bytes) / 1000;
  std::size_t unit = 0;
  while (value >= 1000 && unit + 1 < std::size(UNITS)) {
    value /= 1000;
    ++unit;
  }
  char text[32];
  std::snprintf(text, sizeof text, "%.1f %s", value, UNITS[unit]);
  return text;
}

Result<fs::path> DownloadSteps::destination(std::string_view suggested) {
  name_ = safe_file_name(suggested);
  auto folder = download_folder(0777 & ~user_umask());
  // The reason is kept in error_ before returning, so a later failed() keeps this reason rather
  // than the engine's.
  if (!folder) return error_ = folder.error(), fail(folder.error());
  auto part = make_part_folder(*folder, name_);
  if (!part) return error_ = part.error(), fail(part.error());
  folder_ = *folder;
  part_ = *part;
  return part_ / name_;
}

void DownloadSteps::failed(std::string_view why) {
  failed_ = true;
  // The first reason wins, and a cancel records none.
  if (error_.empty() && !cancelled_) error_ = why.empty() ? "unknown error" : std::string(why);
}

DownloadSteps::Outcome DownloadSteps::failure(const std::string& why) {
  abandon();
  std::fprintf(stderr, "download failed: %s: %s\n", name_.c_str(), why.c_str());
  return {"Could not save " + name_ + ": " + why, false};
}

std::optional<DownloadSteps::Outcome> DownloadSteps::finished() {
  // A cancel reports nothing and leaves no part folder behind.
  if (failed_ && cancelled_) {
    abandon();
    return std::nullopt;
  }
  if (failed_) return failure(error_);
  // save_from_part_folder returns the final path; saved_ keeps it, and the outcome names its file
  // and folder.
  auto saved = save_from_part_folder(part_, name_, folder_, 0666 & ~user_umask());
  if (!saved) return failure(saved.error());
  saved_ = *saved;
  std::fprintf(stderr, "download saved: %s\n", saved_.c_str());
  return Outcome{"Saved " + saved_.filename().string() + " to " + folder_.filename().string(), true};
}

void DownloadSteps::abandon() {
  // std::exchange empties part_ first, so a second abandon, such as one after a failure already
  // abandoned, removes nothing.
  if (!part_.empty()) remove_part_folder(std::exchange(part_, {}));
}

std::string DownloadSteps::progress_text(std::uint64_t received, std::uint64_t total) const {
  return "Downloading " + name_ + " (" + size_text(received) + (total ? " of " + size_text(total) : "") + ")";
}

}  // namespace tessel::host
