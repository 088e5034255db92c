#pragma once
// What a page may use beyond the page itself (notifications, the clipboard, location, camera,
// microphone...): the app's own pages get what the app needs and ask the user for the rest, once
// per run; the sign-in sites, and frames of other origins, get nothing.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/host/front_end.hpp"
#include "shell/host/page_state.hpp"

namespace tessel::host {

// A permission request as the engine states it.
struct PermissionRequest {
  enum class Kind {
    Notification,
    Clipboard,
    Geolocation,
    Media,
    DeviceInfo,
    PointerLock,
    MediaKeySystem,
    StorageAccess,
    Other
  } kind = Kind::Other;
  bool audio = false, video = false, display = false;  // Media
  std::string name;                                    // the key system's, or the domain that asks for storage access
};

// What the user is asked: the kinds the answer is kept for (as permissions.query names them, so
// the answer shows there too), and the question's words.
struct PermissionQuestion {
  std::vector<std::string> kinds;
  std::string what;  // "use your camera": one dialog per `what` at a time
  std::string title;
  std::string question;  // "<app>: allow this page to use your camera?"
  std::string detail;
};

enum class PermissionState { Granted, Denied, Prompt };

// Runs in the app's pages from the start: Notification.requestPermission() answers a decided
// permission as it stands.
extern const char* const NOTIFICATION_ANSWER;

// Who asks: an app window showing a page of the app's own server, unless the frame that asked
// for `kind` (as its page told) is of another origin. A notice page, an address that is not the
// app's and a sign-in window get the sites' answers.
bool asks_as_app(PageState& page, const FrontEnd& front_end, std::string_view kind, Clock::time_point now);

class PermissionRules {
 public:
  explicit PermissionRules(std::string product_name) : product_name_(std::move(product_name)) {}

  // Allowed (true) or denied (false) now, or the question for the user: nothing.
  std::optional<bool> decide(const PermissionRequest& request, bool app_page, PermissionQuestion* ask) const;
  // The user's choice, kept for the rest of the run. A dialog closed without a choice keeps none.
  void answered(const std::vector<std::string>& kinds, bool allowed);
  // What permissions.query would be answered for `name`.
  PermissionState state(std::string_view name, bool app_page) const;

 private:
  std::string product_name_;
  std::map<std::string, bool, std::less<>> answers_;
};

}  // namespace tessel::host
