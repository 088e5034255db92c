#pragma once
// The Netscape cookie files that the server's download tools read: where they live, their text,
// and how a site's file is replaced.
#include <expected>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>

#include "shell/base/cookie.hpp"
#include "shell/base/fd.hpp"
#include "shell/base/result.hpp"

namespace tessel {

// data_root() / "cookies", with HOME read afresh on every call.
std::filesystem::path cookies_dir();

// The cookie folder, opened where it stands: a symbolic link in its place (ELOOP) or a folder of
// another user (EPERM) is refused, so that the files are written and removed through this
// descriptor in the user's own folder and nowhere else. The error is the errno.
std::expected<Fd, int> open_cookies_dir(const std::filesystem::path& dir);

// The whole file text. `host` stands in for the domain of records that carry none. A record
// that one line cannot carry to every reader (a TAB, CR, LF or NUL in its domain, path, name or
// value, or bytes there that are not UTF-8) is left out; every other one is written verbatim.
std::string to_netscape(std::span<const CookieRecord> cookies, std::string_view host);

// Renders `cookies` and puts the text at cookies_dir() / file_name. The folder is created
// (0700) if missing; the file (0600) is replaced whole or, on failure, left as it was.
Status export_cookies(std::span<const CookieRecord> cookies, std::string_view host, std::string_view file_name);

}  // namespace tessel
