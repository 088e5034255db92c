/*
 * Parses and prints semantic version strings. Parsing cuts off build metadata after the first '+',
 * then the pre-release after the first '-' in what is left, then reads exactly three dot-separated
 * numbers. str writes them back, adding the '-' and '+' parts only when they are non-empty.
 */
#include "shell/core/config.hpp"

#include "shell/base/text.hpp"

namespace tessel {
namespace {

// A numeric identifier: digits, no leading zero unless it is "0".
bool numeric_identifier(std::string_view text, std::uint64_t& out) {
  // The leading-zero rule is checked here, before parse_number, so "0" passes while "07" and the
  // empty string fail.
  return !text.empty() && (text.size() == 1 || text[0] != '0') && parse_number(text, out);
}

// Each dot-separated part must be non-empty and hold only letters, digits or '-'; an empty text,
// "a..b" or a trailing dot all fail.
bool valid_identifiers(std::string_view text) {
  if (text.empty()) return false;
  std::size_t start = 0;
  while (true) {
    auto dot = text.find('.', start);
    auto part = text.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
    if (part.empty()) return false;
    for (char c : part)
      if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-') return false;
    if (dot == std::string_view::npos) return true;
    start = dot + 1;
  }
}

}  // namespace

Result<SemVer> SemVer::parse(std::string_view text) {
  SemVer v;
  // Build metadata is cut first, so in "1.0.0+x-y" the '-' stays in build "x-y" and is never read
  // as a pre-release.
  auto plus = text.find('+');
  if (plus != std::string_view::npos) {
    v.build = text.substr(plus + 1);
    if (!valid_identifiers(v.build)) return fail("invalid build metadata in version " + std::string(text));
    text = text.substr(0, plus);
  }
  auto dash = text.find('-');
  if (dash != std::string_view::npos) {
    v.pre = text.substr(dash + 1);
    if (!valid_identifiers(v.pre)) return fail("invalid pre-release in version " + std::string(text));
    text = text.substr(0, dash);
  }
  std::uint64_t* parts[] = {&v.major, &v.minor, &v.patch};
  for (int i = 0; i < 3; ++i) {
    auto dot = text.find('.');
    if ((i < 2) == (dot == std::string_view::npos) || !numeric_identifier(text.substr(0, dot), *parts[i]))
      return fail("invalid version " + std::string(text));
    text = i < 2 ? text.substr(dot + 1) : std::string_view{};
  }
  return v;
}

std::string SemVer::str() const {
  std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) out += "-" + pre;
  if (!build.empty()) out += "+" + build;
  return out;
}

}  // namespace tessel
