/*
 * Handles slash-separated path text the way Node's POSIX `path` does, without touching the file
 * system. `segments` splits a path into its non-empty pieces, and `collapse` drops "." and
 * resolves "..". `normalize`, `join` and `resolve` build on those two helpers. `dirname`,
 * `basename` and `extname` scan the text directly instead.
 */
#include "shell/modules/path_text.hpp"

namespace tessel::path_text {
namespace {

// Empty pieces are skipped, so "//a///b/" gives {"a","b"}. The loop runs while start <= size so
// the last piece is taken: for "a/b" it pushes "a", then "b" when find gives npos and end becomes
// 3, and it stops at start 4.
std::vector<std::string_view> segments(std::string_view path) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (start <= path.size()) {
    std::size_t end = path.find('/', start);
    if (end == std::string_view::npos) end = path.size();
    if (end > start) parts.push_back(path.substr(start, end - start));
    start = end + 1;
  }
  return parts;
}

// The segments without "." and with each ".." taking the one before it away; above the root
// there is nothing, above a relative start the ".." stays.
std::string collapse(std::string_view path, bool absolute) {
  std::vector<std::string_view> kept;
  for (auto part : segments(path)) {
    if (part == ".") continue;
    if (part == "..") {
      // A kept ".." cannot be cancelled by a later one, so a relative "../.." keeps both pieces.
      if (!kept.empty() && kept.back() != "..") kept.pop_back();
      else if (!absolute) kept.push_back(part);
      continue;
    }
    kept.push_back(part);
  }
  std::string out;
  for (auto part : kept) {
    if (!out.empty()) out += '/';
    out += part;
  }
  return out;
}

}  // namespace

bool is_absolute(std::string_view path) { return path.starts_with('/'); }

std::string normalize(std::string_view path) {
  // Empty input is ".", not an empty string.
  if (path.empty()) return ".";
  const bool absolute = is_absolute(path);
  std::string out = collapse(path, absolute);
  // "a/.." collapses to nothing, which is "." when relative.
  if (out.empty() && !absolute) out = ".";
  // The out.empty() check stops "/" from turning into "//".
  if (path.ends_with('/') && !out.empty()) out += '/';
  return absolute ? "/" + out : out;
}

std::string join(const std::vector<std::string>& parts) {
  std::string joined;
  for (const auto& part : parts) {
    // Empty parts are skipped; a leading "/a" keeps its slash, so join({"/a","b"}) stays absolute
    // as "/a/b".
    if (part.empty()) continue;
    if (!joined.empty()) joined += '/';
    joined += part;
  }
  return normalize(joined);
}

std::string resolve(const std::vector<std::string>& parts, std::string_view cwd) {
  std::string path;
  // Walks from the right, prepending each part, and stops as soon as the text starts with '/'. For
  // example, {"a","/b","c"} gives "/b/c", and "a" is never read.
  for (auto it = parts.rbegin(); it != parts.rend() && !is_absolute(path); ++it) {
    if (it->empty()) continue;
    path = path.empty() ? *it : *it + "/" + path;
  }
  // `cwd` is put in front only when no part was absolute. The result always begins with '/', and
  // collapse with absolute true drops any ".." above the root.
  if (!is_absolute(path)) path = std::string(cwd) + (path.empty() ? "" : "/" + path);
  return "/" + collapse(path, true);
}

std::string dirname(std::string_view path) {
  if (path.empty()) return ".";
  const bool root = path[0] == '/';
  std::size_t end = std::string_view::npos;
  bool past_trailing = false;
  // Scans backwards down to index 1, never index 0. Trailing slashes are passed first, then the
  // scan stops at the next slash. For example, "/a/b/" gives end 2, so the result is "/a".
  for (std::size_t i = path.size() - 1; i >= 1; --i) {
    if (path[i] == '/') {
      if (past_trailing) {
        end = i;
        break;
      }
    } else {
      past_trailing = true;
    }
  }
  if (end == std::string_view::npos) return root ? "/" : ".";
  // A path like "//a" stops at index 1 and keeps its doubled leading slash.
  if (root && end == 1) return "//";
  return std::string(path.substr(0, end));
}

std::string basename(std::string_view path, std::string_view ext) {
  while (path.size() > 1 && path.ends_with('/')) path.remove_suffix(1);
  if (path == "/") return "";
  std::string_view base = path.substr(path.rfind('/') == std::string_view::npos ? 0 : path.rfind('/') + 1);
  // `ext` is removed only as a suffix: "a.txt" with ".txt" gives "a".
  if (!ext.empty() && base.ends_with(ext)) base.remove_suffix(ext.size());
  return std::string(base);
}

std::string extname(std::string_view path) {
  std::string base = basename(path);
  // A leading dot is part of the name (".profile"), and ".." has no extension.
  std::size_t dot = base.rfind('.');
  // The last dot wins, so "a.b.c" gives ".c".
  if (base == ".." || dot == std::string::npos || dot == 0) return "";
  return base.substr(dot);
}

}  // namespace tessel::path_text
