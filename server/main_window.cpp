#include "server/main_window.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <thread>

#include "server/process.hpp"
#include "server/status_pages.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

std::optional<sockaddr_in> ipv4_address(std::string_view text) {
  auto colon = text.rfind(':');
  if (colon == std::string_view::npos) return std::nullopt;
  std::string host(text.substr(0, colon));
  auto port_text = text.substr(colon + 1);
  unsigned port = 0;
  auto [end, ec] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), port);
  if (ec != std::errc{} || end != port_text.data() + port_text.size() || port > 65535) return std::nullopt;
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<std::uint16_t>(port));
  if (inet_pton(AF_INET, host.c_str(), &addr.sin_addr) != 1) return std::nullopt;
  return addr;
}

}  // namespace

std::string main_window_address() { return "http://127.0.0.1:" + std::to_string(SERVER_PORT); }

std::string probe_address_of(std::string_view address) {
  constexpr std::string_view scheme = "http://";
  if (address.starts_with(scheme)) address.remove_prefix(scheme.size());
  return std::string(address);
}

bool tcp_connect(std::string_view address) {
  auto addr = ipv4_address(address);
  if (!addr) return false;
  auto sock = cloexec_socket(AF_INET, SOCK_STREAM);
  if (!sock) return false;
  // A connect cut short by a signal counts as failed; the next attempt comes 250 ms later.
  return ::connect(sock->get(), reinterpret_cast<const sockaddr*>(&*addr), sizeof *addr) == 0;
}

int probe_server(const Connect& connect, const Sleep& sleep) {
  for (int attempt = 1; attempt <= PROBE_ATTEMPTS; ++attempt) {
    if (connect()) return attempt;
    sleep(PROBE_INTERVAL);
  }
  return PROBE_ATTEMPTS;
}

namespace {

// "main" as the configuration describes it, on `url`. An app that configures no "main" still
// gets one, named after the product.
WindowSpec main_window_spec(const Config& config, const Url& url) {
  auto it = std::ranges::find(config.app.windows, "main", &WindowSpec::label);
  WindowSpec spec = it != config.app.windows.end() ? *it : WindowSpec{.label = "main", .title = config.product_name};
  spec.url = url;
  spec.page.reset();
  return spec;
}

// "main" as this thread has it: a window it opened on a page of the app's own (or, after a
// restart, the one that showed the stopped page) goes on to the front end; any other "main" is
// left as it is, as a window that exists is.
class MainWindow {
 public:
  MainWindow(AppHandle app, const Url& url, bool reuse) : app_(std::move(app)), url_(url), ours_(reuse) {}

  void show(std::string html) {
    if (!ours_) {
      auto spec = main_window_spec(app_.config(), url_);
      spec.page = std::move(html);
      ours_ = app_.build_window(spec).has_value();
    } else if (auto window = app_.find_window("main")) {
      (void)app_.show_page(*window, std::move(html));
    }
  }

  void front_end() {
    if (!ours_) (void)app_.build_window(main_window_spec(app_.config(), url_));
    else if (auto window = app_.find_window("main")) (void)app_.load_url(*window, url_);
  }

 private:
  AppHandle app_;
  Url url_;
  bool ours_;
};

// The starting page comes once the port has not answered for a second.
constexpr int STARTING_PAGE_AT = static_cast<int>(std::chrono::milliseconds(1000) / PROBE_INTERVAL) + 1;

std::string last_output(const ServerState& state) {
  return state.output ? state.output->last_lines(PAGE_OUTPUT_LINES) : "";
}

std::string stopped_page_of(const AppHandle& app, const ServerState& state) {
  return stopped_page(app.config().product_name, state.ended.value_or(ProcessEnd{}), last_output(state),
                      app.control_link("restart"));
}

}  // namespace

void show_server_stopped(const AppHandle& app) {
  if (auto window = app.find_window("main")) (void)app.show_page(*window, stopped_page_of(app, server_state(app)));
}

void main_window_thread(AppHandle app, Sleep sleep, Connect connect, bool restart) {
  const auto address = main_window_address();
  if (!connect) connect = [probe = probe_address_of(address)] { return tcp_connect(probe); };
  auto url = Url::parse(address);
  if (!url) return;  // a constant that always parses
  MainWindow main(app, *url, restart);
  const std::uint64_t serving = server_state(app).generation;
  const std::string& product = app.config().product_name;
  for (int attempt = 1;; ++attempt) {
    auto state = server_state(app);
    if (state.generation != serving) return;  // a later server has a thread of its own
    if (state.ended) return main.show(stopped_page_of(app, state));
    if (connect()) return main.front_end();
    if (attempt == STARTING_PAGE_AT) main.show(starting_page(product, (attempt - 1) * PROBE_INTERVAL));
    sleep(PROBE_INTERVAL);
    if (attempt != PROBE_ATTEMPTS) continue;
    main.show(no_answer_page(product, probe_address_of(address), last_output(state)));
    // While the server runs, its port is watched on: the front end comes once it answers.
    if (!state.running) return;
  }
}

Status spawn_main_window_thread(const AppHandle& app, Sleep sleep, Connect connect, bool restart) {
  try {
    std::thread(main_window_thread, app, std::move(sleep), std::move(connect), restart).detach();
  } catch (const std::system_error& e) {
    return fail("failed to spawn thread: " + os_error(e.code().value()));
  }
  return {};
}

}  // namespace tessel
