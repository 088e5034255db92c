/*
 * Checks EventListeners, which records which ids each view has listening for each event. A view
 * stays in listening() for an event while any of its ids remains, and forget() drops every event
 * of that view at once.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "shell/core/events.hpp"

namespace tessel {
namespace {

TEST(EventListeners, EachViewsPageListensForItsOwnUntilItGoes) {
  EventListeners listeners;
  listeners.add("main", "login-complete", 1);
  // A second id for the same view and event; the view is still listed once.
  listeners.add("main", "login-complete", 2);
  listeners.add("other", "login-complete", 1);
  listeners.add("other", "login-error", 3);
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"main", "other"}));

  listeners.remove("main", "login-complete", 1);
  listeners.remove("main", "login-error", 2);  // another event's id changes nothing
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"main", "other"}));
  listeners.remove("main", "login-complete", 2);
  EXPECT_EQ(listeners.listening("login-complete"), (std::vector<std::string>{"other"}));

  // A new page in the view, or the view gone.
  listeners.forget("other");
  EXPECT_TRUE(listeners.listening("login-complete").empty());
  EXPECT_TRUE(listeners.listening("login-error").empty());
}

}  // namespace
}  // namespace tessel
