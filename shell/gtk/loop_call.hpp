#pragma once
// Carries work from any thread over to the GLib main loop and waits for its answer. Work
// answers through a callback, so it may finish later (an async WebKit call). When the loop
// has ended, waiting callers are released with an error instead of hanging forever.
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include <glib.h>

#include "shell/result.hpp"

namespace tessel::gtk {

inline constexpr const char* LOOP_ENDED = "the application's event loop has ended";

class LoopCaller {
 public:
  template <class T>
  using Reply = std::function<void(Result<T>)>;

  void set_loop_thread() { loop_thread_ = std::this_thread::get_id(); }
  bool on_loop_thread() const { return std::this_thread::get_id() == loop_thread_; }

  // Releases every waiting caller; later calls fail at once.
  void close() {
    std::lock_guard lock(mu_);
    closed_ = true;
    cv_.notify_all();
  }

  template <class T>
  Result<T> call(std::function<void(Reply<T>)> work) {
    if (on_loop_thread()) {
      // On the loop thread the work runs in place; an answer that would come later cannot be
      // waited for here without stopping the loop it needs.
      std::optional<Result<T>> out;
      work([&out](Result<T> r) { out = std::move(r); });
      if (!out) return fail("this call cannot wait on the event-loop thread");
      return std::move(*out);
    }
    auto slot = std::make_shared<std::optional<Result<T>>>();
    {
      std::lock_guard lock(mu_);
      if (closed_) return fail(LOOP_ENDED);
    }
    auto* job = new std::function<void()>([this, slot, work = std::move(work)] {
      work([this, slot](Result<T> r) {
        std::lock_guard lock(mu_);
        *slot = std::move(r);
        cv_.notify_all();
      });
    });
    GSource* source = g_idle_source_new();
    g_source_set_priority(source, G_PRIORITY_DEFAULT);
    g_source_set_callback(
        source,
        [](gpointer data) -> gboolean {
          (*static_cast<std::function<void()>*>(data))();
          return G_SOURCE_REMOVE;
        },
        job, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
    g_source_attach(source, g_main_context_default());
    g_source_unref(source);

    std::unique_lock lock(mu_);
    cv_.wait(lock, [&] { return slot->has_value() || closed_; });
    if (!slot->has_value()) return fail(LOOP_ENDED);
    return std::move(**slot);
  }

 private:
  std::thread::id loop_thread_ = std::this_thread::get_id();
  std::mutex mu_;
  std::condition_variable cv_;
  bool closed_ = false;
};

}  // namespace tessel::gtk
