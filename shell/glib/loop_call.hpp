#pragma once
// Carries work from any thread over to the GLib main loop and waits for its answer. Work
// answers through a callback, so it may finish later (an async WebKit call). When the loop
// has ended, waiting callers are released with an error instead of hanging forever, and work
// not yet started is dropped.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <glib.h>

#include "shell/base/result.hpp"

namespace tessel::glib {

inline constexpr const char* LOOP_ENDED = "the application's event loop has ended";

class LoopCaller {
 public:
  template <class T>
  using Reply = std::function<void(Result<T>)>;

  LoopCaller() = default;
  LoopCaller(const LoopCaller&) = delete;
  LoopCaller& operator=(const LoopCaller&) = delete;
  ~LoopCaller() { close(); }

  void set_loop_thread() { loop_thread_ = std::this_thread::get_id(); }
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Releases every waiting caller and drops the work not yet started; later calls fail at once.
  void close() {
    std::vector<GSource*> pending;
    {
      std::lock_guard lock(state_->mu);
      state_->closed = true;
      pending.swap(state_->pending);
      state_->cv.notify_all();
    }
    for (GSource* source : pending) {
      g_source_destroy(source);
      g_source_unref(source);
    }
  }

  template <class T>
  Result<T> call(std::function<void(Reply<T>)> work) {
    // Shared with the reply, which may come after this call has given up on it (on the loop
    // thread, or once the loop has ended), and after this LoopCaller is gone.
    auto slot = std::make_shared<std::optional<Result<T>>>();
    Reply<T> reply = [state = state_, slot](Result<T> r) {
      std::lock_guard lock(state->mu);
      *slot = std::move(r);
      state->cv.notify_all();
    };
    if (on_loop_thread()) {
      // The work runs in place; an answer that would come later cannot be waited for here
      // without stopping the loop it needs.
      work(reply);
      std::lock_guard lock(state_->mu);
      if (!slot->has_value()) return fail("this call cannot wait on the event-loop thread");
      return std::move(**slot);
    }

    std::unique_lock lock(state_->mu);
    if (state_->closed) return fail(LOOP_ENDED);
    GSource* source = g_idle_source_new();
    auto* job = new Job{state_, source, [work = std::move(work), reply] { work(reply); }};
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(source, &Job::run, job, [](gpointer data) { delete static_cast<Job*>(data); });
    state_->pending.push_back(source);  // the list's reference
    g_source_attach(source, g_main_context_default());
    state_->cv.wait(lock, [&] { return slot->has_value() || state_->closed; });
    if (!slot->has_value()) return fail(LOOP_ENDED);
    return std::move(**slot);
  }

 private:
  struct State {
    std::mutex mu;
    std::condition_variable cv;
    bool closed = false;
    std::vector<GSource*> pending;  // queued, not yet run; one reference each
  };

  struct Job {
    std::shared_ptr<State> state;
    GSource* source;
    std::function<void()> work;

    static gboolean run(gpointer data) {
      auto* job = static_cast<Job*>(data);
      {
        std::lock_guard lock(job->state->mu);
        auto& pending = job->state->pending;
        auto it = std::find(pending.begin(), pending.end(), job->source);
        if (it == pending.end()) return G_SOURCE_REMOVE;  // dropped by close()
        pending.erase(it);
        g_source_unref(job->source);
      }
      job->work();
      return G_SOURCE_REMOVE;
    }
  };

  std::thread::id loop_thread_ = std::this_thread::get_id();
  std::shared_ptr<State> state_ = std::make_shared<State>();
};

// Runs `job` once on the default main context's loop, when nothing of higher `priority` waits:
// after the signal being handled now has returned.
inline void when_idle(int priority, std::function<void()> job) {
  g_idle_add_full(
      priority,
      [](gpointer job) {
        (*static_cast<std::function<void()>*>(job))();
        return G_SOURCE_REMOVE;
      },
      new std::function<void()>(std::move(job)), [](gpointer job) { delete static_cast<std::function<void()>*>(job); });
}

}  // namespace tessel::glib
