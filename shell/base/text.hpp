#pragma once
// Reading numbers and checking text, the same way everywhere.
#include <charconv>
#include <cstddef>
#include <string>
#include <string_view>

namespace tessel {

// The whole of `text` as a number in `base`: from_chars takes no space, no '+' and no prefix.
template <class Number>
bool parse_number(std::string_view text, Number& out, int base = 10) {
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out, base);
  return ec == std::errc{} && end == text.data() + text.size();
}

// `digits` random hexadecimal digits from the system's randomness, for a key that only the one
// given it may know (4 bits a digit).
std::string random_hex(std::size_t digits);

// `text` as HTML text or an attribute's value: nothing in it is markup.
std::string html_text(std::string_view text);

// UTF-8 that is Unicode text: no overlong forms, surrogates or values past U+10FFFF.
bool valid_utf8(std::string_view text);

// `text` (another program's output) as it may go to a terminal: what a terminal would act on
// rather than show is written out, C0 controls but newline and tab, and DEL as "\x1b", C1
// controls as "\u009b", and bytes that are not UTF-8 text as "\xff". A backslash stays as it is:
// this is for reading, not for decoding.
std::string visible_controls(std::string_view text);

}  // namespace tessel
