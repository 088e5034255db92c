// The loop caller on a bare GLib main loop, without a display.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "shell/glib/loop_call.hpp"

namespace tessel::glib {
namespace {

// A main loop on the default context, run by this thread while `body` runs on another.
template <class Body>
void with_loop(LoopCaller& caller, Body body) {
  GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
  caller.set_loop_thread();
  std::thread other([&] {
    body();
    g_main_loop_quit(loop);
  });
  g_main_loop_run(loop);
  other.join();
  g_main_loop_unref(loop);
}

// Runs the default context until nothing is ready.
void drain() {
  while (g_main_context_iteration(nullptr, FALSE)) {
  }
}

TEST(LoopCaller, WorkRunsOnTheLoopThreadAndAnswersNowOrLater) {
  LoopCaller caller;
  std::thread::id ran_on;
  Result<int> now = fail("not run"), later = fail("not run");
  with_loop(caller, [&] {
    now = caller.call<int>([&](auto reply) {
      ran_on = std::this_thread::get_id();
      reply(1);
    });
    // An answer that comes from a later turn of the loop, as an async WebKit call gives it.
    later = caller.call<int>([](auto reply) {
      auto* held = new LoopCaller::Reply<int>(reply);
      g_timeout_add(
          20,
          [](gpointer data) {
            auto* r = static_cast<LoopCaller::Reply<int>*>(data);
            (*r)(2);
            delete r;
            return G_SOURCE_REMOVE;
          },
          held);
    });
  });
  EXPECT_EQ(ran_on, std::this_thread::get_id());
  ASSERT_TRUE(now);
  EXPECT_EQ(*now, 1);
  ASSERT_TRUE(later);
  EXPECT_EQ(*later, 2);
}

TEST(LoopCaller, OnTheLoopThreadALaterAnswerIsRefusedAndStillSafeToGive) {
  LoopCaller::Reply<std::string> kept;
  {
    LoopCaller caller;
    caller.set_loop_thread();
    auto now = caller.call<std::string>([](auto reply) { reply(std::string("at once")); });
    ASSERT_TRUE(now);
    EXPECT_EQ(*now, "at once");
    auto later = caller.call<std::string>([&](auto reply) { kept = reply; });
    ASSERT_FALSE(later);
    EXPECT_EQ(later.error(), "this call cannot wait on the event-loop thread");
  }
  // The caller and its frame are gone; the answer lands in a slot that outlived them.
  kept(std::string("too late"));
}

TEST(LoopCaller, ClosingReleasesWaitersAndDropsWorkNotStarted) {
  auto caller = std::make_unique<LoopCaller>();
  caller->set_loop_thread();
  std::atomic<bool> ran{false};
  Result<int> waited = fail("not returned");
  // No loop turns: the work stays queued while its caller waits.
  std::thread other([&] {
    waited = caller->call<int>([&](auto reply) {
      ran = true;
      reply(1);
    });
  });
  while (g_main_context_pending(nullptr) == FALSE) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  caller->close();
  other.join();
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error(), LOOP_ENDED);
  // A loop that turns after the close runs none of it, even once the caller is gone.
  caller.reset();
  drain();
  EXPECT_FALSE(ran);

  LoopCaller closed;
  closed.close();
  std::thread([&] {
    auto r = closed.call<int>([](auto reply) { reply(1); });
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), LOOP_ENDED);
  }).join();
}

}  // namespace
}  // namespace tessel::glib
