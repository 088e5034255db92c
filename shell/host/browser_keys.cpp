#include "shell/host/browser_keys.hpp"

#include <array>
#include <cstdlib>

#include "shell/os/downloads.hpp"
#include "shell/os/os.hpp"

namespace tessel::host {
namespace {

using A = BrowserAction;
constexpr unsigned NONE = 0, CTRL_SHIFT = CTRL | SHIFT;

constexpr KeyBinding KEYS[] = {
    // The app's pages see Ctrl+W first, as an editor's terminal needs it; a sign-in site must
    // not keep its window open by swallowing it, only the leave question keeps one.
    {"w", CTRL, A::CloseWindow, true, false, KeyWindows::App},
    {"w", CTRL, A::CloseWindow, true, true, KeyWindows::SignIn},
    {"q", CTRL, A::Quit, true, true, KeyWindows::Every},
    // WebKit hands no arrow key on, whether the page used it or not (lest GTK move the focus).
    {"Left", ALT, A::Back, false, true},
    {"Right", ALT, A::Forward, false, true},
    {"F5", NONE, A::Reload},
    {"r", CTRL, A::Reload},
    {"XF86Reload", NONE, A::Reload},
    {"XF86Refresh", NONE, A::Reload},
    {"F5", SHIFT, A::ReloadFresh},
    {"F5", CTRL, A::ReloadFresh},
    {"r", CTRL_SHIFT, A::ReloadFresh},
    {"XF86Back", NONE, A::Back},
    {"XF86Forward", NONE, A::Forward},
    {"plus", CTRL, A::ZoomIn, true},
    {"equal", CTRL, A::ZoomIn, true},
    {"KP_Add", CTRL, A::ZoomIn, true},
    {"minus", CTRL, A::ZoomOut, true},
    {"underscore", CTRL, A::ZoomOut, true},
    {"KP_Subtract", CTRL, A::ZoomOut, true},
    {"0", CTRL, A::ZoomReset},
    {"KP_0", CTRL, A::ZoomReset},
    {"f", CTRL, A::Find},
    {"F3", NONE, A::FindNext},
    {"g", CTRL, A::FindNext},
    {"F3", SHIFT, A::FindPrevious},
    {"g", CTRL_SHIFT, A::FindPrevious},
    {"p", CTRL, A::Print},
};

// Firefox's steps, which a user of any browser will find familiar enough.
constexpr std::array ZOOM_LEVELS{0.3, 0.5, 0.67, 0.8, 0.9, 1.0, 1.1, 1.2, 1.33, 1.5, 1.7, 2.0, 2.4, 3.0};

}  // namespace

std::optional<BrowserAction> key_action(std::string_view key, unsigned modifiers, WindowKind kind, bool before_page) {
  for (const KeyBinding& k : KEYS) {
    const bool app = kind == WindowKind::App;
    const bool here = k.windows == KeyWindows::Every || (k.windows == KeyWindows::App) == app;
    if (k.key != key || k.before_page != before_page || !here) continue;
    if (modifiers == k.modifiers || (k.any_shift && (modifiers & ~SHIFT) == k.modifiers)) return k.action;
  }
  return std::nullopt;
}

std::optional<BrowserAction> button_action(unsigned button) {
  if (button == 8) return A::Back;
  if (button == 9) return A::Forward;
  return std::nullopt;
}

double next_zoom(double now, int step) {
  if (step > 0) {
    for (double level : ZOOM_LEVELS)
      if (level > now + 0.001) return level;
    return ZOOM_LEVELS.back();
  }
  if (step < 0) {
    double next = ZOOM_LEVELS.front();
    for (double level : ZOOM_LEVELS)
      if (level < now - 0.001) next = level;
    return next;
  }
  return 1.0;
}

std::string matches_text(unsigned count) {
  if (count >= MAX_MATCHES) return std::to_string(MAX_MATCHES) + "+ matches";
  return std::to_string(count) + (count == 1 ? " match" : " matches");
}

std::filesystem::path print_folder() {
  std::error_code ec;
  if (auto documents = user_folder(UserFolder::Document); documents && std::filesystem::is_directory(*documents, ec))
    return *documents;
  if (auto home = user_folder(UserFolder::Home)) return *home;
  const char* home = std::getenv("HOME");
  return home ? home : "/";
}

std::string print_file_name(std::string_view title) { return title.empty() ? "document" : safe_file_name(title); }

}  // namespace tessel::host
