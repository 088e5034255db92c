/*
 * Checks the text and HTML that are shown when the server ends, when it does not answer, or while
 * it is still starting. `describe_end` turns an exit status or a signal into words. The pages must
 * include that description, the server's output escaped as text, and a restart link.
 */
#include <signal.h>

#include <gtest/gtest.h>

#include "server/status_pages.hpp"

namespace tessel {
namespace {

TEST(StatusPages, SayHowTheServerEnded) {
  EXPECT_EQ(describe_end({.status = 1}), "status 1");
  EXPECT_EQ(describe_end({.status = 0}), "status 0");
  EXPECT_EQ(describe_end({.signal = SIGKILL}), "signal 9 (SIGKILL)");
  EXPECT_EQ(describe_end({.signal = SIGTERM}), "signal 15 (SIGTERM)");
  // A signal without a known name is shown by its number alone.
  EXPECT_EQ(describe_end({.signal = 63}), "signal 63");
}

TEST(StatusPages, ShowTheOutputAsTextAndTheRestartLink) {
  // The output contains HTML-special characters, so the test can check they are escaped and not
  // run as markup.
  auto page = stopped_page("Carrowby Tessel", {.status = 1}, "Error: <script>alert(1)</script> & more",
                           "tessel-control:restart?k=abc");
  EXPECT_NE(page.find("The server stopped"), std::string::npos);
  EXPECT_NE(page.find("status 1"), std::string::npos);
  EXPECT_NE(page.find("Error: &lt;script&gt;alert(1)&lt;/script&gt; &amp; more"), std::string::npos);
  EXPECT_EQ(page.find("<script>alert"), std::string::npos);
  // The restart link is followed from script through `location.href`.
  EXPECT_NE(page.find("location.href='tessel-control:restart?k=abc'"), std::string::npos);

  // With empty output, the page has no "last output" section.
  auto none = no_answer_page("Carrowby Tessel", "127.0.0.1:3017", "");
  EXPECT_NE(none.find("The server did not answer on 127.0.0.1:3017"), std::string::npos);
  EXPECT_EQ(none.find("Its last output"), std::string::npos);
  // The page shows whole seconds: 2500 ms appears as 2.
  EXPECT_NE(starting_page("Carrowby Tessel", std::chrono::milliseconds(2500)).find(">2</span> s"), std::string::npos);
}

}  // namespace
}  // namespace tessel
