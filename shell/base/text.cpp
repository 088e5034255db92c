/*
 * Text helpers shared across the shell: random hex keys, UTF-8 checking, and escaping for
 * terminals and for HTML. valid_utf8 and visible_controls both walk the text with decode_utf8,
 * which gives one code point at a time or reports that none starts there. Because they share it,
 * the two agree on what counts as UTF-8 text.
 */
#include "shell/base/text.hpp"

#include <cstddef>
#include <cstdio>
#include <random>

namespace tessel {

std::string random_hex(std::size_t digits) {
  std::random_device random;
  static constexpr char HEX[] = "0123456789abcdef";
  std::string key;
  // Each digit is one fresh draw from random_device, taken modulo 16.
  for (std::size_t i = 0; i < digits; ++i) key += HEX[random() % 16];
  return key;
}

namespace {

struct CodePoint {
  char32_t value = 0;
  std::size_t length = 0;  // in bytes; 0 where no code point starts
};

// The code point that starts at `at`, if one does.
CodePoint decode_utf8(std::string_view text, std::size_t at) {
  auto c = static_cast<unsigned char>(text[at]);
  std::size_t len;
  char32_t cp;
  if (c < 0x80) return {c, 1};
  if ((c & 0xE0) == 0xC0) {
    len = 2;
    cp = c & 0x1F;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3;
    cp = c & 0x0F;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4;
    cp = c & 0x07;
  } else return {};
  if (at + len > text.size()) return {};
  // For example, C3 A9 gives len 2 and cp 0x03, then (0x03 << 6) | 0x29 = 0xE9, which is U+00E9.
  for (std::size_t k = 1; k < len; ++k) {
    auto cc = static_cast<unsigned char>(text[at + k]);
    if ((cc & 0xC0) != 0x80) return {};
    cp = (cp << 6) | (cc & 0x3F);
  }
  // Overlong forms, surrogates and values past U+10FFFF are not Unicode text.
  static constexpr char32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < min_for_len[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return {};
  return {cp, len};
}

void append_escape(std::string& out, const char* format, unsigned value) {
  char buf[16];
  std::snprintf(buf, sizeof buf, format, value);
  out += buf;
}

}  // namespace

bool valid_utf8(std::string_view text) {
  for (std::size_t i = 0; i < text.size();) {
    auto cp = decode_utf8(text, i);
    if (!cp.length) return false;
    i += cp.length;
  }
  return true;
}

std::string visible_controls(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    auto cp = decode_utf8(text, i);
    if (!cp.length) {
      // A byte that starts no code point is escaped on its own, and decoding resumes at the next
      // byte, so one bad byte never swallows the text after it.
      append_escape(out, "\\x%02x", static_cast<unsigned char>(text[i]));
      ++i;
      continue;
    }
    if ((cp.value < 0x20 && cp.value != '\n' && cp.value != '\t') || cp.value == 0x7F)
      append_escape(out, "\\x%02x", static_cast<unsigned>(cp.value));
    else if (cp.value >= 0x80 && cp.value <= 0x9F) append_escape(out, "\\u%04x", static_cast<unsigned>(cp.value));
    else out.append(text, i, cp.length);
    i += cp.length;
  }
  return out;
}

std::string html_text(std::string_view text) {
  std::string out;
  // Only these four characters are replaced; every other byte, UTF-8 included, is copied as it is.
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace tessel
