#pragma once
// An in-memory shell for unit tests of logic: windows in a map, cookies from a script,
// emitted events recorded. Thread-safe, since watchers call it from their own threads.
#include <functional>
#include <map>
#include <mutex>

#include "shell/shell.hpp"

namespace tessel::testing {

class FakeBackend : public Backend {
 public:
  struct Emitted {
    std::string event;
    Json payload;
  };

  // Test controls.
  std::function<Result<std::vector<CookieRecord>>(const Window&, const Url&)> on_cookies =
      [](const Window&, const Url&) { return Result<std::vector<CookieRecord>>{}; };
  std::function<Status(const WindowSpec&)> on_build = [](const WindowSpec&) { return Status{}; };
  Result<std::filesystem::path> resources = std::filesystem::path("/nonexistent/Resources");
  std::function<Status()> on_ready_done;  // runs after the ready hook, before run() returns

  Status run(const Config&, LoopHooks hooks) override {
    if (auto st = hooks.ready(); !st) return st;
    if (on_ready_done) on_ready_done();
    hooks.event({RunEventKind::Exit, {}});
    return {};
  }
  std::optional<Window> find_window(std::string_view label) override {
    std::lock_guard lock(mu_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return std::nullopt;
    return it->second.window;
  }
  Result<Window> build_window(const WindowSpec& window_spec) override {
    std::lock_guard lock(mu_);
    if (windows_.contains(window_spec.label)) return fail("a window with label `" + window_spec.label + "` already exists");
    if (auto st = on_build(window_spec); !st) return fail(st.error());
    Window w{window_spec.label, ++next_id_};
    windows_.emplace(window_spec.label, Entry{w, window_spec});
    built_.push_back(window_spec);
    return w;
  }
  Status close_window(const Window& w) override {
    std::lock_guard lock(mu_);
    close_requests_.push_back(w);
    erase_if_same(w);
    return {};
  }
  Status destroy_window(const Window& w) override {
    std::lock_guard lock(mu_);
    destroyed_.push_back(w);
    erase_if_same(w);
    return {};
  }
  Result<std::vector<CookieRecord>> cookies(const Window& w, const Url& url) override {
    {
      std::lock_guard lock(mu_);
      ++cookie_queries_;
    }
    return on_cookies(w, url);
  }
  Status emit(std::string_view event, const Json& payload) override {
    std::lock_guard lock(mu_);
    emitted_.push_back({std::string(event), payload});
    return {};
  }
  Result<std::filesystem::path> resource_dir() override { return resources; }

  // The user closes a window.
  void user_close(std::string_view label) {
    std::lock_guard lock(mu_);
    windows_.erase(std::string(label));
  }

  std::vector<WindowSpec> built() { std::lock_guard l(mu_); return built_; }
  std::vector<Window> close_requests() { std::lock_guard l(mu_); return close_requests_; }
  std::vector<Window> destroyed() { std::lock_guard l(mu_); return destroyed_; }
  std::vector<Emitted> emitted() { std::lock_guard l(mu_); return emitted_; }
  int cookie_queries() { std::lock_guard l(mu_); return cookie_queries_; }
  std::optional<WindowSpec> spec_of(std::string_view label) {
    std::lock_guard l(mu_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return std::nullopt;
    return it->second.window_spec;
  }

 private:
  struct Entry {
    Window window;
    WindowSpec window_spec;
  };
  void erase_if_same(const Window& w) {
    auto it = windows_.find(w.label);
    if (it != windows_.end() && it->second.window.id == w.id) windows_.erase(it);
  }
  std::mutex mu_;
  std::map<std::string, Entry> windows_;
  std::vector<WindowSpec> built_;
  std::vector<Window> close_requests_, destroyed_;
  std::vector<Emitted> emitted_;
  int cookie_queries_ = 0;
  std::uint64_t next_id_ = 0;
};

// An AppHandle over a fresh fake, for tests that need no loop.
struct FakeApp {
  std::shared_ptr<detail::Core> core = std::make_shared<detail::Core>();
  FakeBackend* backend;
  FakeApp() {
    auto b = std::make_unique<FakeBackend>();
    backend = b.get();
    core->backend = std::move(b);
  }
  AppHandle handle() const { return AppHandle(core); }
};

}  // namespace tessel::testing
