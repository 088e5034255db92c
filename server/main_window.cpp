#include "server/main_window.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <optional>
#include <system_error>
#include <thread>

#include "server/process.hpp"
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

WindowSpec main_window_spec(const Url& url) {
  return WindowSpec{
      .label = "main",
      .url = url,
      .title = "Tessel",
      .inner_size = {1100, 780},
      .min_inner_size = Size{380, 600},
  };
}

void main_window_thread(AppHandle app, Sleep sleep, Connect connect) {
  const auto address = main_window_address();
  if (!connect) connect = [probe = probe_address_of(address)] { return tcp_connect(probe); };
  probe_server(connect, sleep);
  // The window opens whether or not the server answered; its outcome is nobody's business
  // here: a second "main" is refused by the shell and the first stays as it is.
  auto url = Url::parse(address);
  if (!url) return;  // a constant that always parses
  (void)app.build_window(main_window_spec(*url));
}

Status spawn_main_window_thread(const AppHandle& app, Sleep sleep, Connect connect) {
  try {
    std::thread(main_window_thread, app, std::move(sleep), std::move(connect)).detach();
  } catch (const std::system_error& e) {
    return fail("failed to spawn thread: " + os_error(e.code().value()));
  }
  return {};
}

}  // namespace tessel
