#include <gtest/gtest.h>

#include <string>

#include "server/output_tail.hpp"

namespace tessel {
namespace {

TEST(OutputTail, KeepsTheLast64KiBAndTheirLastLines) {
  OutputTail tail;
  EXPECT_EQ(tail.last_lines(3), "");
  tail.append("one\ntwo\n");
  tail.append("three\nfour");
  EXPECT_EQ(tail.text(), "one\ntwo\nthree\nfour");
  EXPECT_EQ(tail.last_lines(2), "three\nfour");
  EXPECT_EQ(tail.last_lines(9), "one\ntwo\nthree\nfour");
  tail.append("\n");
  EXPECT_EQ(tail.last_lines(1), "four\n");

  // Past the limit the front goes, and with it the line that lost its start.
  std::string line(1000, 'x');
  for (int i = 0; i < 100; ++i) tail.append(line + "\n");
  tail.append("last\n");
  EXPECT_EQ(tail.text().size(), OUTPUT_TAIL_BYTES);
  EXPECT_EQ(tail.last_lines(1), "last\n");
  EXPECT_EQ(tail.last_lines(1000).find('\n'), 1000u);  // whole lines only

  // One write larger than the limit keeps its own end.
  OutputTail big;
  big.append(std::string(OUTPUT_TAIL_BYTES, 'a') + "end");
  EXPECT_EQ(big.text().size(), OUTPUT_TAIL_BYTES);
  EXPECT_TRUE(big.text().ends_with("aend"));
}

}  // namespace
}  // namespace tessel
