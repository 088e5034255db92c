#include <gtest/gtest.h>

#include <string_view>

#include "shell/base/text.hpp"

namespace tessel {
namespace {

using namespace std::string_view_literals;

TEST(VisibleControls, WritesOutWhatATerminalWouldActOn) {
  struct Case {
    std::string_view text, shown;
  };
  for (auto c : {
           Case{"plain text, a \\ stays", "plain text, a \\ stays"},
           Case{"lines\nand\ttabs\n", "lines\nand\ttabs\n"},
           Case{"\x1b[31mred\x1b[0m", "\\x1b[31mred\\x1b[0m"},
           Case{"\x1b]0;title\x07", "\\x1b]0;title\\x07"},
           Case{"over\rwritten\b", "over\\x0dwritten\\x08"},
           Case{"nul\0here"sv, "nul\\x00here"},
           Case{"del\x7f", "del\\x7f"},
           // C1 controls as UTF-8 (CSI, NEL); the next code point, NBSP, is text.
           Case{"\xc2\x9b"
                "31m \xc2\x85 \xc2\xa0",
                "\\u009b31m \\u0085 \xc2\xa0"},
           Case{"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80", "caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80"},
           // Not UTF-8: a lone C1 byte, a byte never in UTF-8, a sequence cut short, an overlong
           // '/', a surrogate, a lead byte followed by ASCII.
           Case{"\x9b"
                "31m",
                "\\x9b31m"},
           Case{"\xff", "\\xff"},
           Case{"cut \xe2\x82", "cut \\xe2\\x82"},
           Case{"\xc0\xaf", "\\xc0\\xaf"},
           Case{"\xed\xa0\x80", "\\xed\\xa0\\x80"},
           Case{"\xe2(\xa1", "\\xe2(\\xa1"},
       }) {
    EXPECT_EQ(visible_controls(c.text), c.shown) << c.shown;
  }
}

}  // namespace
}  // namespace tessel
