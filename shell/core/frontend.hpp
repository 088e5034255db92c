#pragma once
// The front end's pages and the server behind them: which pages keep the rights of the
// application's own, whether a failed first load is tried again, and the controls of the
// application's own pages.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace tessel {

// Who answers at the front-end address now.
struct FrontendOwner {
  bool own_server = false;              // the server the application started, or one of its processes
  std::optional<std::string> taken_by;  // another program holds the address: what to tell the user
  std::uint64_t generation = 0;         // of the own server: each one the application starts is new
};

// How often a call re-reads who holds the address: often enough that a program that took it
// over is noticed at once, seldom enough that a call stays cheap.
inline constexpr std::chrono::milliseconds OWNER_RECHECK{250};

// A page keeps the rights of the application's own only while the server that served it runs
// and still holds the address. Loop thread only.
class FrontendTrust {
 public:
  // The web view `view` committed a page: one of the own server of `generation`, or none.
  void committed(const std::string& view, std::optional<std::uint64_t> generation);
  void forget(const std::string& view) { trusted_.erase(view); }
  // Whether the page in `view` still has its rights; `owner` is asked at most every OWNER_RECHECK.
  bool still_own(const std::string& view, const std::function<FrontendOwner()>& owner);
  // The server has ended: no page keeps its rights, even before the next check.
  void server_gone();

 private:
  std::map<std::string, std::uint64_t, std::less<>> trusted_;
  std::optional<FrontendOwner> owner_;
  std::chrono::steady_clock::time_point checked_;
};

// A server that answers its first requests with 500 or more while it starts: the page is loaded
// again every RETRY_EVERY for at most RETRY_FOR, then left as it is. Loop thread only.
inline constexpr std::chrono::milliseconds RETRY_EVERY{500};
inline constexpr std::chrono::milliseconds RETRY_FOR{8000};
class LoadRetries {
 public:
  std::optional<std::chrono::milliseconds> after_error(const std::string& view);
  void forget(const std::string& view) { first_error_.erase(view); }

 private:
  std::map<std::string, std::chrono::steady_clock::time_point, std::less<>> first_error_;
};

// The controls of the application's own pages are links "tessel-control:<name>?<key>", with a
// key made at random for the run: a page that did not get one from the application cannot make
// one up, even in a view where the backend would follow it.
class ControlLinks {
 public:
  ControlLinks();
  std::string link(std::string_view name) const;
  // The control's name, for a link of this run.
  std::optional<std::string> name_of(std::string_view link) const;

 private:
  std::string key_;
};

}  // namespace tessel
