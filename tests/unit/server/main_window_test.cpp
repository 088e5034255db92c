/*
 * Tests the startup path that waits for the local server and then opens the main window.
 * probe_server retries a check with fixed sleeps, tcp_connect is the real check, and
 * main_window_thread runs the probe and then builds a window labelled "main" from the
 * configuration. Sleeps are logged instead of taken, and a fake app records every window built.
 * The tests therefore read attempt counts and window specs directly, without waiting.
 */
#include "server/main_window.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <future>

#include "app/config.hpp"
#include "fake_backend.hpp"

namespace tessel {
namespace {

using namespace std::chrono_literals;
using testing::FakeApp;

struct SleepLog {
  std::vector<std::chrono::milliseconds> sleeps;
  Sleep fn() {
    // The callback captures this, so the log must outlive every use of it.
    return [this](std::chrono::milliseconds d) { sleeps.push_back(d); };
  }
};

// A loopback socket on an ephemeral port, listening or merely bound.
class LoopbackSocket {
 public:
  // The address is value-initialised below, so its port is zero, and binding lets the kernel pick
  // a free port; getsockname reads the chosen port back for the address text.
  explicit LoopbackSocket(bool listening) : fd_(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    // When listening is false the socket is bound but not listening, so connections to it are
    // refused, which the failure test relies on.
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 || (listening && ::listen(fd_, 4) != 0) ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0)
      throw std::runtime_error("loopback socket");
    address_ = "127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
  LoopbackSocket(const LoopbackSocket&) = delete;
  LoopbackSocket& operator=(const LoopbackSocket&) = delete;
  ~LoopbackSocket() { ::close(fd_); }
  int fd() const { return fd_; }
  const std::string& address() const { return address_; }

 private:
  int fd_;
  std::string address_;
};

TEST(Probe, StopsAtTheFirstSuccessAndSleepsAfterEveryFailure) {
  struct Case {
    int succeeds_at;  // 0: never
    int attempts;
  };
  // Each case pairs the call that first succeeds with the attempts expected. Success at 1 needs no
  // sleep, and 0 never succeeds, so probing stops after 120 attempts.
  for (auto c : {Case{1, 1}, Case{2, 2}, Case{120, 120}, Case{0, 120}}) {
    SleepLog log;
    int calls = 0;
    int attempts = probe_server([&] { return ++calls == c.succeeds_at; }, log.fn());
    EXPECT_EQ(attempts, c.attempts) << c.succeeds_at;
    EXPECT_EQ(calls, c.attempts) << c.succeeds_at;
    // A sleep follows every failure, the 120th included: never succeeding costs 120 sleeps, while
    // success at n costs n-1.
    int failures = c.succeeds_at == 0 ? 120 : c.succeeds_at - 1;
    EXPECT_EQ(log.sleeps, std::vector<std::chrono::milliseconds>(failures, 250ms)) << c.succeeds_at;
  }
}

TEST(Probe, WindowAndProbeAddressesComeFromOneText) {
  EXPECT_EQ(main_window_address(), "http://127.0.0.1:3017");
  // The probe address is the window address without its scheme; parsing the window address adds
  // the root path.
  EXPECT_EQ(probe_address_of(main_window_address()), "127.0.0.1:3017");
  auto url = Url::parse(main_window_address());
  ASSERT_TRUE(url);
  EXPECT_EQ(url->path, "/");
  EXPECT_EQ(url->str(), "http://127.0.0.1:3017/");
}

TEST(Probe, RealConnectToAListenerOpensAndClosesWithoutSending) {
  LoopbackSocket server(true);
  SleepLog log;
  // One attempt and no sleep, because the listener completes the handshake at once.
  EXPECT_EQ(probe_server([&] { return tcp_connect(server.address()); }, log.fn()), 1);
  EXPECT_TRUE(log.sleeps.empty());

  // The handshake finished in the kernel; the peer has already closed, so the first read
  // sees the end of the stream and no byte before it.
  int conn = ::accept(server.fd(), nullptr, nullptr);
  ASSERT_GE(conn, 0);
  char byte;
  EXPECT_EQ(::read(conn, &byte, 1), 0);
  ::close(conn);
}

TEST(Probe, RealConnectFailures) {
  LoopbackSocket bound_only(false);
  // Refused for a bound port with no listener, a missing port, a host name, a port above 65535, a
  // port that is not a number and empty text.
  for (std::string address : {bound_only.address(), std::string("127.0.0.1"), std::string("localhost:80"),
                              std::string("127.0.0.1:99999"), std::string("127.0.0.1:8x"), std::string("")})
    EXPECT_FALSE(tcp_connect(address)) << address;
}

TEST(ServerMainWindow, OpensMainOnTheServerRootAfterTheProbe) {
  for (bool server_answers : {true, false}) {
    FakeApp app;
    app.core->config = *generate_config();
    SleepLog log;
    main_window_thread(app.handle(), log.fn(), [&] { return server_answers; });
    // The window is built even when the server never answered, after all 120 sleeps.
    EXPECT_EQ(log.sleeps.size(), server_answers ? 0u : 120u);
    auto built = app.backend->built();
    ASSERT_EQ(built.size(), 1u);
    const auto& window = built[0];
    EXPECT_EQ(window.label, "main");
    EXPECT_EQ(window.url.str(), "http://127.0.0.1:3017/");
    EXPECT_EQ(window.title, "Tessel");
    // Title and sizes come from the generated configuration.
    EXPECT_EQ(window.inner_size, (Size{1100, 780}));
    EXPECT_EQ(window.min_inner_size, (Size{380, 600}));
  }
}

// "main" is the configured window of that label wherever it stands, always on the server's root
// and on no page of its own; an app that configures none gets one named after the product.
TEST(ServerMainWindow, TakesMainFromTheConfiguration) {
  const auto elsewhere = *Url::parse("http://example.test/");
  const WindowSpec main{.label = "main",
                        .url = elsewhere,
                        .title = "Configured",
                        .inner_size = {500, 400},
                        .min_inner_size = Size{50, 40},
                        .page = "<p>mine</p>"};
  // A window with another label, to show that only the label "main" is looked for.
  const WindowSpec other{.label = "other", .url = elsewhere, .title = "Other", .inner_size = {10, 10}};
  struct Case {
    const char* name;
    std::vector<WindowSpec> windows;
    const char* title;
    Size inner_size;
    std::optional<Size> min_inner_size;
  };
  const Case cases[] = {
      {"main alone", {main}, "Configured", {500, 400}, Size{50, 40}},
      {"main after another", {other, main}, "Configured", {500, 400}, Size{50, 40}},
      {"another only", {other}, "Product", {}, std::nullopt},
      {"no windows", {}, "Product", {}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FakeApp app;
    app.core->config.product_name = "Product";
    app.core->config.app.windows = c.windows;
    main_window_thread(
        app.handle(), [](auto) {}, [] { return true; });
    auto built = app.backend->built();
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(built[0].label, "main");
    EXPECT_EQ(built[0].url.str(), "http://127.0.0.1:3017/");
    EXPECT_EQ(built[0].title, c.title);
    EXPECT_EQ(built[0].inner_size, c.inner_size);
    EXPECT_EQ(built[0].min_inner_size, c.min_inner_size);
    // The configured page is dropped, so the window loads the server root.
    EXPECT_FALSE(built[0].page);
  }
}

TEST(ServerMainWindow, ExistingMainWindowIsLeftAlone) {
  FakeApp app;
  WindowSpec old{.label = "main", .url = *Url::parse("http://example.test/"), .title = "Old"};
  auto existing = app.handle().build_window(old);
  ASSERT_TRUE(existing);
  main_window_thread(
      app.handle(), [](auto) {}, [] { return true; });
  // Still one window: the existing one was neither replaced nor rebuilt, and it keeps its old
  // title.
  EXPECT_EQ(app.backend->built().size(), 1u);
  EXPECT_EQ(app.handle().find_window("main"), *existing);
  EXPECT_EQ(app.backend->spec_of("main")->title, "Old");
}

TEST(ServerMainWindow, SpawnedThreadOpensTheWindow) {
  FakeApp app;
  // The promise is reached through a shared pointer, so the callback's copy refers to the very
  // promise the test waits on.
  auto opened = std::make_shared<std::promise<WindowSpec>>();
  auto done = opened->get_future();
  app.backend->on_build = [opened](const WindowSpec& window) {
    opened->set_value(window);
    return Status{};
  };
  ASSERT_TRUE(spawn_main_window_thread(
      app.handle(), [](auto) {}, [] { return true; }));
  // get blocks until the build has run on the spawned thread.
  EXPECT_EQ(done.get().label, "main");
}

}  // namespace
}  // namespace tessel
