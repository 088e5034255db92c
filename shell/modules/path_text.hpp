#pragma once
// Path texts handled as page authors know them from Node's `path` (POSIX): nothing here
// touches the file system.
#include <string>
#include <string_view>
#include <vector>

namespace tessel::path_text {

bool is_absolute(std::string_view path);
// "." for nothing; a trailing slash stays.
std::string normalize(std::string_view path);
std::string join(const std::vector<std::string>& parts);
// From the right until a part is absolute, then `cwd`; no trailing slash.
std::string resolve(const std::vector<std::string>& parts, std::string_view cwd);
std::string dirname(std::string_view path);
// The last part, without `ext` when it ends with it.
std::string basename(std::string_view path, std::string_view ext = {});
std::string extname(std::string_view path);

}  // namespace tessel::path_text
