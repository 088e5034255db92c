#include <gtest/gtest.h>

#include <thread>

#include "shell/core/backend.hpp"
#include "shell/core/frontend.hpp"

namespace tessel {
namespace {

TEST(FrontendTrust, APageKeepsItsRightsOnlyWhileItsServerRunsAndHoldsTheAddress) {
  FrontendTrust trust;
  FrontendOwner now{.own_server = true, .generation = 1};
  int asked = 0;
  auto owner = [&] {
    ++asked;
    return now;
  };
  trust.committed("main", 1);
  EXPECT_TRUE(trust.still_own("main", owner));
  EXPECT_TRUE(trust.still_own("main", owner));
  EXPECT_EQ(asked, 1);  // re-read at most every OWNER_RECHECK

  // Another program took the address: noticed at the next re-read.
  now = {.taken_by = "Port 3017 is held by another program"};
  std::this_thread::sleep_for(OWNER_RECHECK);
  EXPECT_FALSE(trust.still_own("main", owner));

  // A restarted server is a new generation: the old page stays without rights.
  now = {.own_server = true, .generation = 2};
  std::this_thread::sleep_for(OWNER_RECHECK);
  EXPECT_FALSE(trust.still_own("main", owner));
  trust.committed("main", 2);
  EXPECT_TRUE(trust.still_own("main", owner));

  // The server gone: at once, without waiting for the next re-read.
  trust.server_gone();
  now = {};
  EXPECT_FALSE(trust.still_own("main", owner));
  trust.committed("other", std::nullopt);
  EXPECT_FALSE(trust.still_own("other", owner));
}

TEST(FrontendTrust, ControlLinksOfThisRunOnly) {
  ControlLinks links, other;
  auto restart = links.link("restart");
  EXPECT_TRUE(restart.starts_with("tessel-control:restart?"));
  EXPECT_EQ(links.name_of(restart), "restart");
  for (const std::string& made_up : {other.link("restart"), std::string("tessel-control:restart"),
                                     std::string("tessel-control:restart?"), std::string("http://x/?") + restart})
    EXPECT_EQ(links.name_of(made_up), std::nullopt) << made_up;
}

TEST(FrontendTrust, ServerErrorsAreRetriedForAWhileOnly) {
  LoadRetries retries;
  EXPECT_EQ(retries.after_error("main"), RETRY_EVERY);
  EXPECT_EQ(retries.after_error("main"), RETRY_EVERY);
  retries.forget("main");
  EXPECT_EQ(retries.after_error("main"), RETRY_EVERY);
}

}  // namespace
}  // namespace tessel
