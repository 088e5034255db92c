#pragma once
// Files dropped on an app window from another program, handed to the page as a browser would:
// drag events whose DataTransfer holds the files, or the files of the <input type=file> under the
// pointer. The page reads each file's content from the shell's scheme at an address only that
// drop knows: tessel://drop/<token>/<n>.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/base/result.hpp"
#include "shell/host/front_end.hpp"

namespace tessel::host {

struct DroppedFile {
  std::string name;
  std::string path;
  std::int64_t modified_ms = 0;
};

inline constexpr const char* DROP_HOST = "drop";

// Runs in the page as an async function of `list` (JSON of [{name, url, modified}], empty while
// the drag only passes over), `type` ("dragenter", "dragover", "dragleave" or "drop") and the
// point `x`, `y`.
extern const char* const DELIVER_DROP;

class DropRegistry {
 public:
  // The files of a drop on the view `view` (compared only: it may be gone), and the `list` for
  // DELIVER_DROP; none for a drag that only passes over.
  std::string add(const void* view, const std::vector<DroppedFile>& files);
  // The file at the scheme's address with `path` ("/<token>/<n>"), for the view `view` showing a
  // page of `origin` (its Origin header), or "no such dropped file".
  Result<std::string> file(std::string_view path, const void* view, std::string_view origin,
                           const FrontEnd& front_end) const;
  void forget(const void* view);

 private:
  struct Drop {
    const void* view;
    std::vector<std::string> paths;
  };
  std::map<std::string, Drop, std::less<>> drops_;
};

// DELIVER_DROP's `list` for `files`, read at addresses of `token` (none while dragging).
std::string drop_list(const std::vector<DroppedFile>& files, std::string_view token);

}  // namespace tessel::host
