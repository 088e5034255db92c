#pragma once
// An in-memory shell for unit tests of logic: windows in a map, cookies from a script,
// emitted events recorded; no screens, menus, tray or images. Thread-safe, since watchers call
// it from their own threads; the "loop" is whichever thread calls.
#include <functional>
#include <map>
#include <mutex>

#include "shell/core/shell.hpp"
#include "shell/modules/modules.hpp"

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

  Status prepare(const Config&) override { return {}; }
  Status run(const Config&, LoopHooks hooks) override {
    if (auto st = hooks.ready(); !st) return st;
    if (on_ready_done) on_ready_done();
    hooks.event({RunEventKind::Exit, {}});
    return {};
  }
  Status on_loop(std::function<void()> job) override {
    job();
    return {};
  }
  Status build_window(const Window& w, const WindowSpec& window_spec) override {
    std::lock_guard lock(mu_);
    if (auto st = on_build(window_spec); !st) return st;
    windows_.insert_or_assign(window_spec.label, Entry{w, window_spec});
    built_.push_back(window_spec);
    return {};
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
  // The page of the window EVENTS_PAGE listens for every event the application sends.
  void run_script(const Window&, const std::string& script) override {
    std::lock_guard lock(mu_);
    // dispatch_script's call: __dispatch(<event>,<payload>); } catch ...
    const auto from = script.find("__dispatch(") + 11, to = script.find("); } catch");
    Json both = Json::parse("[" + script.substr(from, to - from) + "]");
    emitted_.push_back({both[0].get<std::string>(), both[1]});
  }
  Result<std::filesystem::path> resource_dir() override { return resources; }
  Result<WindowFacts> window_facts(const Window&) override { return fail("this shell has no windows"); }
  std::vector<Monitor> monitors() override { return {}; }
  std::optional<Monitor> primary_monitor() override { return std::nullopt; }
  std::optional<Position> cursor_position() override { return std::nullopt; }
  Theme theme() override { return Theme::Light; }
  Status toggle_maximize(const Window&) override { return fail("this shell has no windows"); }
  Status toggle_devtools(const Window&) override { return fail("this shell has no developer tools"); }
  Result<Image> decode_image(std::span<const std::uint8_t>) override { return fail("this shell reads no images"); }
  Status set_window_menu(const Window&, const std::optional<MenuModel>&) override {
    return fail("this shell has no menus");
  }
  Status popup_menu(const Window&, const MenuModel&, std::optional<Position>) override {
    return fail("this shell has no menus");
  }
  Status show_tray(const TrayIcon&) override { return fail("this shell has no tray"); }
  void remove_tray(const std::string&) override {}
  Status show_page(const Window& w, const std::string& html) override {
    std::lock_guard lock(mu_);
    if (!exists(w)) return fail("window `" + w.label + "` not found");
    shown_.emplace_back(w.label, html);
    return {};
  }
  Status load_url(const Window& w, const Url& url) override {
    std::lock_guard lock(mu_);
    if (!exists(w)) return fail("window `" + w.label + "` not found");
    loaded_.emplace_back(w.label, url);
    return {};
  }

  // The user closes a window.
  void user_close(std::string_view label) {
    std::lock_guard lock(mu_);
    if (auto it = windows_.find(std::string(label)); it != windows_.end()) {
      gone(it->second.window);
      windows_.erase(it);
    }
  }

  detail::Core* core = nullptr;  // whose labels go with the windows

  std::vector<WindowSpec> built() { return locked(built_); }
  std::vector<Window> close_requests() { return locked(close_requests_); }
  std::vector<Window> destroyed() { return locked(destroyed_); }
  std::vector<Emitted> emitted() { return locked(emitted_); }
  int cookie_queries() { return locked(cookie_queries_); }
  // By window label: the pages shown, the addresses loaded.
  std::vector<std::pair<std::string, std::string>> shown() { return locked(shown_); }
  std::vector<std::pair<std::string, Url>> loaded() { return locked(loaded_); }
  std::optional<WindowSpec> spec_of(std::string_view label) {
    std::lock_guard l(mu_);
    auto it = windows_.find(std::string(label));
    if (it == windows_.end()) return std::nullopt;
    return it->second.window_spec;
  }

 private:
  // A copy of `field`, read under the lock the backend's calls take.
  template <class T>
  T locked(const T& field) {
    std::lock_guard l(mu_);
    return field;
  }

  struct Entry {
    Window window;
    WindowSpec window_spec;
  };
  bool exists(const Window& w) {
    auto it = windows_.find(w.label);
    return it != windows_.end() && it->second.window.id == w.id;
  }
  void erase_if_same(const Window& w) {
    auto it = windows_.find(w.label);
    if (it != windows_.end() && it->second.window.id == w.id) {
      gone(w);
      windows_.erase(it);
    }
  }
  void gone(const Window& w) {
    if (core) core->windows.release(w);
  }
  std::mutex mu_;
  std::map<std::string, Entry> windows_;
  std::vector<WindowSpec> built_;
  std::vector<Window> close_requests_, destroyed_;
  std::vector<Emitted> emitted_;
  int cookie_queries_ = 0;
  std::vector<std::pair<std::string, std::string>> shown_;
  std::vector<std::pair<std::string, Url>> loaded_;
};

inline constexpr const char* EVENTS_PAGE = "events";

// An AppHandle over a fresh fake, for tests that need no loop. A page of the window
// EVENTS_PAGE listens for the events the application sends, which the fake records.
struct FakeApp {
  std::shared_ptr<detail::Core> core = std::make_shared<detail::Core>();
  FakeBackend* backend;
  FakeApp() {
    auto b = std::make_unique<FakeBackend>();
    backend = b.get();
    backend->core = core.get();
    core->backend = std::move(b);
    core->install(builtin_modules());
    (void)core->windows.reserve(EVENTS_PAGE);
    for (const char* event : {"login-complete", "login-error"}) core->listeners.add(EVENTS_PAGE, event, 1);
  }
  AppHandle handle() const { return AppHandle(core); }
};

}  // namespace tessel::testing
