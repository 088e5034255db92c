#include "shell/host/permissions.hpp"

namespace tessel::host {

// NB: the engine answers requestPermission() "denied" without a click, even for an origin it
// holds as granted; the standard answers a decided permission as it stands, and so does this.
const char* const NOTIFICATION_ANSWER = R"JS((() => {
  if (typeof Notification !== 'function') return;
  const request = Notification.requestPermission.bind(Notification);
  Notification.requestPermission = function requestPermission(callback) {
    if (Notification.permission === 'default') return request(callback);
    const answer = Promise.resolve(Notification.permission);
    if (typeof callback === 'function') answer.then(callback);
    return answer;
  };
})();)JS";

namespace {

using Kind = PermissionRequest::Kind;

// The request that is the user's to answer, without its words.
std::optional<PermissionQuestion> question_for(const PermissionRequest& r) {
  switch (r.kind) {
    case Kind::Geolocation: return PermissionQuestion{{"geolocation"}, "use your location"};
    case Kind::Media:
      if (r.display) return PermissionQuestion{{"display-capture"}, "share your screen"};
      if (r.audio && r.video) return PermissionQuestion{{"camera", "microphone"}, "use your camera and microphone"};
      if (r.video) return PermissionQuestion{{"camera"}, "use your camera"};
      if (r.audio) return PermissionQuestion{{"microphone"}, "use your microphone"};
      return std::nullopt;
    case Kind::DeviceInfo: return PermissionQuestion{{"device-info"}, "see which cameras and microphones you have"};
    case Kind::PointerLock: return PermissionQuestion{{"pointer-lock"}, "hide the mouse pointer and take its moves"};
    case Kind::MediaKeySystem:
      return PermissionQuestion{{"media-key-system:" + r.name}, "play protected media (" + r.name + ")"};
    case Kind::StorageAccess:
      return PermissionQuestion{{"storage-access:" + r.name}, "let " + r.name + " use its cookies and data here"};
    default: return std::nullopt;
  }
}

}  // namespace

bool asks_as_app(PageState& page, const FrontEnd& front_end, std::string_view kind, Clock::time_point now) {
  const auto asker = kind.empty() ? std::nullopt : page.asked.asker(kind, now);
  const bool other = asker && !front_end.is(*asker);
  return page.app_window() && page.from_own_server && !other;
}

std::optional<bool> PermissionRules::decide(const PermissionRequest& request, bool app_page,
                                            PermissionQuestion* ask) const {
  if (!app_page) return false;
  // The app's own page: notifications are how it tells of finished work, and pasting a link
  // copied in the browser is how media is added.
  if (request.kind == Kind::Notification || request.kind == Kind::Clipboard) return true;
  auto wanted = question_for(request);
  // Missing media plugins among them: the package brings the codecs, there is nothing to install.
  if (!wanted) return false;
  bool all_allowed = true;
  for (const auto& kind : wanted->kinds) {
    auto held = answers_.find(kind);
    if (held != answers_.end() && !held->second) return false;
    all_allowed = all_allowed && held != answers_.end();
  }
  if (all_allowed) return true;
  wanted->title = product_name_;
  wanted->question = product_name_ + ": allow this page to " + wanted->what + "?";
  wanted->detail = "The answer holds until " + product_name_ + " is closed.";
  if (ask) *ask = std::move(*wanted);
  return std::nullopt;
}

void PermissionRules::answered(const std::vector<std::string>& kinds, bool allowed) {
  for (const auto& kind : kinds) answers_.insert_or_assign(kind, allowed);
}

PermissionState PermissionRules::state(std::string_view name, bool app_page) const {
  if (!app_page) return PermissionState::Denied;
  if (name == "notifications") return PermissionState::Granted;
  auto held = answers_.find(name);
  if (held == answers_.end()) return PermissionState::Prompt;
  return held->second ? PermissionState::Granted : PermissionState::Denied;
}

}  // namespace tessel::host
