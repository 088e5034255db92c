// The real GTK backend under the test display, without the app around it.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <stop_token>
#include <thread>
#include <tuple>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "shell/core/shell.hpp"

namespace tessel {
namespace {

// Threads the app starts (the main-window thread, login watchers) hold the backend and may
// let go of it last, after the loop has ended and while the process exits.
TEST(GtkBackend, LetGoOfOffTheLoopThreadAfterTheLoopEnds) {
  auto home = std::filesystem::temp_directory_path() / ("tessel-gtk-home-" + std::to_string(::getpid()));
  std::filesystem::create_directories(home);
  ::setenv("HOME", home.c_str(), 1);

  Config config;
  config.identifier = "com.carrowby.tessel.test";
  auto backend = make_desktop_backend();
  ASSERT_TRUE(backend->prepare(config));
  bool ready = false;
  LoopHooks hooks{
      .ready = [] { return Status{}; },
      .event =
          [&](const RunEvent& event) {
            if (event.kind != RunEventKind::Ready) return;
            ready = true;
            // A user's SIGTERM while the server is still coming up: no window yet.
            std::raise(SIGTERM);
          },
      .page_call = [](const Caller&, const std::string&, Json) -> InvokeResult { return Json(); },
  };
  ASSERT_TRUE(backend->run(config, std::move(hooks)));
  ASSERT_TRUE(ready);

  std::thread([&] { backend.reset(); }).join();
  std::filesystem::remove_all(home);
}

using namespace std::chrono_literals;

// A web server on a port of its own for the tests' pages: `answer` gives the whole response to a
// request for a path. One thread per connection, since the engine may open one it never uses.
class LocalServer {
 public:
  explicit LocalServer(std::function<std::string(const std::string& path)> answer) : answer_(std::move(answer)) {
    sockaddr_in addr{.sin_family = AF_INET, .sin_port = 0, .sin_addr = {htonl(INADDR_LOOPBACK)}};
    socklen_t size = sizeof addr;
    listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&addr), size) != 0 || ::listen(listener_, 16) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&addr), &size) != 0)
      ADD_FAILURE() << "the test's server cannot listen";
    port_ = ntohs(addr.sin_port);
    accepting_ = std::thread([this] {
      for (int client; (client = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        clients_.push_back(client);
        connections_.emplace_back([this, client] { serve(client); });
      }
    });
  }
  ~LocalServer() {
    ::shutdown(listener_, SHUT_RDWR);  // ends the accept
    accepting_.join();
    for (int client : clients_) ::shutdown(client, SHUT_RDWR);
    for (auto& connection : connections_) connection.join();
    for (int client : clients_) ::close(client);
    ::close(listener_);
  }
  std::string url(const std::string& path) const { return "http://127.0.0.1:" + std::to_string(port_) + path; }

 private:
  void serve(int client) {
    std::string request;
    char buf[4096];
    while (request.find("\r\n\r\n") == std::string::npos) {
      auto n = ::recv(client, buf, sizeof buf, 0);
      if (n <= 0) return;
      request.append(buf, static_cast<std::size_t>(n));
    }
    // "GET /path HTTP/1.1"
    const auto from = request.find(' ') + 1;
    const std::string response = answer_(request.substr(from, request.find(' ', from) - from));
    ::send(client, response.data(), response.size(), MSG_NOSIGNAL);
    ::shutdown(client, SHUT_WR);
  }

  std::function<std::string(const std::string&)> answer_;
  int listener_ = -1;
  int port_ = 0;
  std::thread accepting_;
  std::vector<int> clients_;
  std::vector<std::thread> connections_;
};

std::string http(int status, const std::string& body) {
  return "HTTP/1.1 " + std::to_string(status) + (status < 400 ? " OK" : " Error") +
         "\r\nContent-Type: text/html\r\nCache-Control: no-store\r\nConnection: close\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// The real backend with one window, "main", opened once the loop turns.
class GtkBackendPages : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(home_);
    ::setenv("HOME", home_.c_str(), 1);
  }
  void TearDown() override {
    backend_.reset();
    std::filesystem::remove_all(home_);
  }

  // Runs the loop until the window is gone. The window opens from a thread of its own, as the
  // app's main-window thread opens it; the hooks the test leaves out let every page load. A page
  // that never gets where the test expects ends the run, as a user's SIGTERM would.
  void run(const WindowSpec& spec, LoopHooks hooks, std::optional<Url> frontend = std::nullopt) {
    Config config;
    config.identifier = "com.carrowby.tessel.test";
    config.frontend_url = frontend.value_or(spec.url);
    backend_ = make_desktop_backend();
    ASSERT_TRUE(backend_->prepare(config));
    hooks.ready = [] { return Status{}; };
    hooks.event = [&, told = std::move(hooks.event)](const RunEvent& event) {
      if (event.kind == RunEventKind::Ready)
        on_a_thread([this, spec] { EXPECT_TRUE(backend_->build_window(MAIN, spec)); });
      if (told) told(event);
    };
    hooks.page_call = [](const Caller&, const std::string&, Json) -> InvokeResult { return Json(); };
    hooks.refuse_load = [](std::string_view) -> std::optional<std::string> { return std::nullopt; };
    if (!hooks.page_committed) hooks.page_committed = [](const std::string&, std::string_view) { return false; };
    std::jthread deadline([](std::stop_token stop) {
      std::mutex mu;
      std::unique_lock lock(mu);
      if (!std::condition_variable_any().wait_for(lock, stop, 60s, [&] { return stop.stop_requested(); }))
        std::raise(SIGTERM);
    });
    EXPECT_TRUE(backend_->run(config, std::move(hooks)));
    threads_.clear();
  }
  // From a hook, on the loop thread: `job` runs meanwhile, and the loop waits for nothing.
  void on_a_thread(std::function<void()> job) { threads_.emplace_back(std::move(job)); }
  // From a hook: the window closes once the engine is done with whatever it is telling.
  void close_later() {
    on_a_thread([this] { EXPECT_TRUE(backend_->close_window(MAIN)); });
  }
  Backend& backend() { return *backend_; }

  const Window MAIN{"main", 1};

 private:
  std::filesystem::path home_ =
      std::filesystem::temp_directory_path() / ("tessel-gtk-home-" + std::to_string(::getpid()));
  std::unique_ptr<Backend> backend_;
  std::vector<std::jthread> threads_;
};

using Controls = std::vector<std::pair<std::string, std::string>>;

TEST_F(GtkBackendPages, AControlOnTheAppsOwnPageReachesTheCore) {
  Controls controls;
  run({.label = "main",
       .url = *Url::parse("http://127.0.0.1:3017/"),
       .inner_size = {400, 300},
       .page = "<a id=restart href='tessel-control:restart?x'>Restart</a><script>restart.click()</script>"},
      {.control = [&](const std::string& label, std::string_view uri) {
        controls.emplace_back(label, uri);
        close_later();
      }});
  EXPECT_EQ(controls, (Controls{{"main", "tessel-control:restart?x"}}));
}

// The app's own page hands over to a served one, whose control goes nowhere.
TEST_F(GtkBackendPages, AServedPageHasNoControls) {
  LocalServer server([](const std::string& path) {
    if (path != "/") return http(200, "");
    return http(200, "<script>location.href = 'tessel-control:restart?served';"
                     "setTimeout(() => location.href = '/after', 500)</script>");
  });
  Controls controls;
  run({.label = "main",
       .url = *Url::parse(server.url("/")),
       .inner_size = {400, 300},
       .page = "<script>location.href = 'tessel-control:load'</script>"},
      {.page_committed =
           [&](const std::string&, std::string_view uri) {
             if (uri == server.url("/after")) close_later();
             return false;
           },
       .control =
           [&](const std::string& label, std::string_view uri) {
             controls.emplace_back(label, uri);
             EXPECT_TRUE(backend().load_url(MAIN, *Url::parse(server.url("/"))));
           }});
  EXPECT_EQ(controls, (Controls{{"main", "tessel-control:load"}}));
}

// A sign-in site's window carries no menu of the pages, neither a menu bar with its keys nor a
// pop-up menu: its keys would be taken before the site's page, typed passwords included.
TEST_F(GtkBackendPages, OnlyTheAppsWindowsCarryThePagesMenus) {
  const MenuModel menu{{.id = 1, .text = "Steal", .accelerator = "Ctrl+H"}};
  for (const char* shown : {"http://127.0.0.1:3017/", "https://accounts.example/login"}) {
    SCOPED_TRACE(shown);
    std::vector<bool> carried;
    run({.label = "main", .url = *Url::parse(shown), .inner_size = {400, 300}, .page = "<p>sign in</p>"},
        {.page_committed =
             [&](const std::string&, std::string_view) {
               carried = {static_cast<bool>(backend().set_window_menu(MAIN, menu)),
                          static_cast<bool>(backend().popup_menu(MAIN, menu, Position{10, 10}))};
               close_later();
               return false;
             }},
        *Url::parse("http://127.0.0.1:3017/"));
    const bool app = std::string_view(shown).starts_with("http://127.0.0.1");
    EXPECT_EQ(carried, (std::vector<bool>{app, app}));
  }
}

// A caller without the right is refused before its body is read: a body that is not even JSON
// gets the refusal, not a complaint about the body.
TEST_F(GtkBackendPages, ARefusedCallersBodyIsNeverRead) {
  LocalServer server([](const std::string& path) {
    if (path != "/") return http(200, "");
    return http(200, "<script>fetch('tessel://ipc/' + encodeURIComponent('plugin:app|name'), {method: 'POST', "
                     "body: '{not json'}).then((r) => r.text()).then((t) => location.href = '/answer?' + "
                     "encodeURIComponent(t))</script>");
  });
  std::string answer;
  run({.label = "main", .url = *Url::parse(server.url("/")), .inner_size = {400, 300}},
      {.refuse_call = [](const Caller&, const std::string& key) -> std::optional<std::string> { return "no " + key; },
       .page_committed =
           [&](const std::string&, std::string_view uri) {
             const std::string prefix = server.url("/answer?");
             if (!uri.starts_with(prefix)) return false;
             answer = uri.substr(prefix.size());
             close_later();
             return false;
           }},
      *Url::parse("http://127.0.0.1:3017/"));
  EXPECT_EQ(answer, "%22no%20plugin%3Aapp%7Cname%22");  // "no plugin:app|name"
}

// The engine holds every call's body in the app until it is answered: a page's burst of large
// calls goes out 64 MiB at a time, and every call is still answered.
TEST_F(GtkBackendPages, APagesCallsGoOutAtMost64MiBAtATime) {
  LocalServer server([](const std::string& path) {
    if (path != "/") return http(200, "");
    return http(200, "<script>let out = 0, most = 0; const send = window.fetch;"
                     "window.fetch = async (...a) => { most = Math.max(most, ++out); try { return await send(...a); }"
                     " finally { out--; } };"
                     "const pad = 'x'.repeat((4 << 20) - 64);"
                     "Promise.all(Array.from({length: 40}, () => __TESSEL__.invoke('plugin:app|name', {pad})))"
                     ".then((all) => location.href = '/done?' + all.length + ',' + most)</script>");
  });
  std::string done;
  run({.label = "main", .url = *Url::parse(server.url("/")), .inner_size = {400, 300}},
      {.page_committed = [&](const std::string&, std::string_view uri) {
        const std::string prefix = server.url("/done?");
        if (!uri.starts_with(prefix)) return false;
        done = uri.substr(prefix.size());
        close_later();
        return false;
      }});
  EXPECT_EQ(done, "40,16");
}

// A server still coming up: the page is loaded again after the delay the core gives.
TEST_F(GtkBackendPages, AServerErrorIsLoadedAgainAfterTheCoresDelay) {
  std::atomic<int> requests = 0;
  LocalServer server([&](const std::string& path) {
    if (path != "/") return http(200, "");
    return ++requests <= 2 ? http(503, "starting") : http(200, "<script>location.href = '/up'</script>");
  });
  std::vector<std::tuple<std::string, std::string, int>> asked;
  run({.label = "main", .url = *Url::parse(server.url("/")), .inner_size = {400, 300}},
      {.page_committed =
           [&](const std::string&, std::string_view uri) {
             if (uri == server.url("/up")) close_later();
             return false;
           },
       .retry_load = [&](const std::string& label, std::string_view uri,
                         int status) -> std::optional<std::chrono::milliseconds> {
         asked.emplace_back(label, uri, status);
         return 100ms;
       }});
  const std::tuple<std::string, std::string, int> failed{"main", server.url("/"), 503};
  EXPECT_EQ(asked, (std::vector{failed, failed}));
  EXPECT_EQ(requests, 3);
}

// Only the window's own page stays on the app's origin: a frame of another origin loads and
// moves on as it likes, while the page's own move there, which no click asked for, is refused.
TEST_F(GtkBackendPages, AFrameGoesElsewhereTheAppsPageDoesNot) {
  std::mutex mu;
  std::vector<std::string> asked_elsewhere;
  LocalServer other([&](const std::string& path) {
    std::lock_guard lock(mu);
    asked_elsewhere.push_back(path);
    return http(200, "elsewhere");
  });
  LocalServer app_server([&](const std::string& path) {
    if (path != "/") return http(200, "after");
    // clang-format off
    return http(200, "<iframe id=f src='" + other.url("/framed") + "'></iframe><script>"
                     "setTimeout(() => f.src = '" + other.url("/framed-again") + "', 300);"
                     "setTimeout(() => location.href = '" + other.url("/top") + "', 1000);"
                     "setTimeout(() => location.href = '/after', 2000)</script>");
    // clang-format on
  });
  std::vector<std::string> committed;
  run({.label = "main", .url = *Url::parse(app_server.url("/")), .inner_size = {400, 300}},
      {.page_committed = [&](const std::string&, std::string_view uri) {
        committed.emplace_back(uri);
        if (uri == app_server.url("/after")) close_later();
        return false;
      }});
  EXPECT_EQ(committed, (std::vector{app_server.url("/"), app_server.url("/after")}));
  std::lock_guard lock(mu);
  EXPECT_EQ(std::ranges::count(asked_elsewhere, "/framed-again"), 1) << ::testing::PrintToString(asked_elsewhere);
}

// Another launch asks the running app, over the session bus, to show itself.
TEST_F(GtkBackendPages, AnotherLaunchIsToldAsReopen) {
  std::vector<std::string> reopened;
  run({.label = "main", .url = *Url::parse("http://127.0.0.1:3017/"), .inner_size = {400, 300}, .page = "main"},
      {.event =
           [&](const RunEvent& event) {
             if (event.kind != RunEventKind::Reopen) return;
             reopened.push_back(event.label);
             close_later();
           },
       .page_committed =
           [&](const std::string&, std::string_view) {
             on_a_thread([] {
               EXPECT_EQ(std::system("gdbus call --session --dest com.carrowby.tessel.test --object-path "
                                     "/com/carrowby/tessel/test --method org.freedesktop.Application.Activate "
                                     "'{}' >/dev/null"),
                         0);
             });
             return false;
           }});
  EXPECT_EQ(reopened, std::vector<std::string>{"main"});
}

}  // namespace
}  // namespace tessel
