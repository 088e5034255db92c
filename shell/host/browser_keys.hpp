#pragma once
// A browser's keys in the app's windows, as data: which key does what, and whether it is taken
// before the page sees it or only once the page has left it alone (no preventDefault).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/host/page_state.hpp"

namespace tessel::host {

// clang-format off
enum class BrowserAction {
  Reload, ReloadFresh, Back, Forward, ZoomIn, ZoomOut, ZoomReset, Find, FindNext, FindPrevious, Print,
  CloseWindow, Quit
};
// clang-format on

// Modifier bits; a backend reports those held with a key.
enum Modifier : unsigned { CTRL = 1, SHIFT = 2, ALT = 4, SUPER = 8 };

// Which windows a key acts in.
enum class KeyWindows { App, SignIn, Every };

struct KeyBinding {
  // The key's name as X keysyms name them, in lower case for letters ("F5", "r", "KP_Add",
  // "XF86Back"); a backend names its keys so.
  std::string_view key;
  unsigned modifiers;
  BrowserAction action;
  bool any_shift = false;                // Ctrl+plus is Ctrl+Shift+equal on many layouts
  bool before_page = false;              // taken before the page sees it
  KeyWindows windows = KeyWindows::App;  // a sign-in window's pop-ups count as sign-in windows
};

// What the key `key` with `modifiers` does in a window of `kind`: `before_page` when the page is
// yet to see it, else once the page has left it alone. None: it is the page's.
std::optional<BrowserAction> key_action(std::string_view key, unsigned modifiers, WindowKind kind, bool before_page);

// The mouse's back (8) and forward (9) buttons in an app window; pages get no say in these.
std::optional<BrowserAction> button_action(unsigned button);

// The next zoom level from `now`, `step` up (1), down (-1) or back to 100 % (0).
double next_zoom(double now, int step);

// Beyond this the find bar's count stops: counting every match of a short word is slow.
inline constexpr unsigned MAX_MATCHES = 1000;
// "1 match", "12 matches", "1000+ matches".
std::string matches_text(unsigned count);

// Where a print to a file goes unless the user picks another place: Documents, else the home.
std::filesystem::path print_folder();
// The page's title made fit to be a file's name, as a download's name is, or "document".
std::string print_file_name(std::string_view title);

}  // namespace tessel::host
