// The window module: what the platform reports of windows and screens. Nothing here makes,
// moves, resizes, shows, hides or closes a window.
#include "shell/modules/modules.hpp"
#include "shell/modules/operation.hpp"

namespace tessel {
namespace {

// A monitor without a name is reported with a null name.
Json monitor_json(const Monitor& m) {
  return Json{{"name", m.name ? Json(*m.name) : Json(nullptr)},
              {"size", size_json(m.size)},
              {"position", position_json(m.position)},
              {"scaleFactor", m.scale_factor}};
}
// This overload gives null for an absent monitor; primary_monitor and current_monitor use it.
Json monitor_json(const std::optional<Monitor>& m) { return m ? monitor_json(*m) : Json(nullptr); }

InvokeResult get_all_windows(const ModuleHost& host, const Invoke&) {
  Json labels = Json::array();
  for (const Window& w : host.windows.all()) labels.push_back(w.label);
  return labels;
}

InvokeResult theme(const ModuleHost& host, const Invoke&) {
  // Any theme other than Dark is reported as "light".
  return Json(host.backend.theme() == Theme::Dark ? "dark" : "light");
}

InvokeResult available_monitors(const ModuleHost& host, const Invoke&) {
  Json all = Json::array();
  for (const Monitor& m : host.backend.monitors()) all.push_back(monitor_json(m));
  return all;
}

InvokeResult primary_monitor(const ModuleHost& host, const Invoke&) {
  return monitor_json(host.backend.primary_monitor());
}

// Returns the first monitor whose rectangle holds the point. Left and top edges count and right
// and bottom edges do not: for a monitor at x 0 of width 1920, x 1920 is outside it. Gives null
// when no monitor holds the point.
InvokeResult monitor_from_point(const ModuleHost& host, const Invoke& call) {
  Args args(call);
  TRY_ARG(x, args.number("x"));
  TRY_ARG(y, args.number("y"));
  for (const Monitor& m : host.backend.monitors())
    if (*x >= m.position.x && *x < m.position.x + m.size.width && *y >= m.position.y &&
        *y < m.position.y + m.size.height)
      return monitor_json(m);
  return Json(nullptr);
}

InvokeResult cursor_position(const ModuleHost& host, const Invoke&) {
  auto at = host.backend.cursor_position();
  // An unknown pointer position is an error rather than null.
  if (!at) return std::unexpected("the pointer's position is not known on this desktop");
  return position_json(*at);
}

// Android's and iOS's.
InvokeResult mobile_only(const ModuleHost&, const Invoke&) { return Json(nullptr); }

// The member pointer picks which flag is read, giving one handler per is_* entry in the table.
template <bool WindowFacts::*flag>
InvokeResult flag_of(const WindowFacts& f) {
  return Json(f.*flag);
}

template <std::optional<Position> WindowFacts::*at>
InvokeResult position_of(const WindowFacts& f) {
  // Unlike current_monitor, an unknown position is an error, not null.
  if (!(f.*at)) return std::unexpected("window positions are not known on this desktop");
  return position_json(*(f.*at));
}

InvokeResult title(const WindowFacts& f) { return Json(f.title); }
InvokeResult inner_size(const WindowFacts& f) { return size_json(f.inner_size); }
InvokeResult outer_size(const WindowFacts& f) { return size_json(f.outer_size); }
InvokeResult scale_factor(const WindowFacts& f) { return Json(f.scale_factor); }
InvokeResult current_monitor(const WindowFacts& f) { return monitor_json(f.monitor); }

// Maps each operation name a page calls to its handler. activity_name and scene_identifier always
// answer null here.
constexpr Operation OPERATIONS[] = {
    {"get_all_windows", get_all_windows},
    {"theme", theme},
    {"available_monitors", available_monitors},
    {"primary_monitor", primary_monitor},
    {"monitor_from_point", monitor_from_point},
    {"cursor_position", cursor_position},
    {"activity_name", mobile_only},
    {"scene_identifier", mobile_only},
    {"internal_toggle_maximize", toggle<&Backend::toggle_maximize>},
    {"title", from_facts<title>},
    {"inner_size", from_facts<inner_size>},
    {"outer_size", from_facts<outer_size>},
    {"scale_factor", from_facts<scale_factor>},
    {"current_monitor", from_facts<current_monitor>},
    {"inner_position", from_facts<position_of<&WindowFacts::inner_position>>},
    {"outer_position", from_facts<position_of<&WindowFacts::outer_position>>},
    {"is_fullscreen", from_facts<flag_of<&WindowFacts::fullscreen>>},
    {"is_maximized", from_facts<flag_of<&WindowFacts::maximized>>},
    {"is_minimized", from_facts<flag_of<&WindowFacts::minimized>>},
    {"is_focused", from_facts<flag_of<&WindowFacts::focused>>},
    {"is_decorated", from_facts<flag_of<&WindowFacts::decorated>>},
    {"is_resizable", from_facts<flag_of<&WindowFacts::resizable>>},
    {"is_maximizable", from_facts<flag_of<&WindowFacts::maximizable>>},
    {"is_minimizable", from_facts<flag_of<&WindowFacts::minimizable>>},
    {"is_closable", from_facts<flag_of<&WindowFacts::closable>>},
    {"is_visible", from_facts<flag_of<&WindowFacts::visible>>},
    {"is_enabled", from_facts<flag_of<&WindowFacts::enabled>>},
    {"is_always_on_top", from_facts<flag_of<&WindowFacts::always_on_top>>},
};

}  // namespace

constinit const Module WINDOW_MODULE{.name = "window", .operations = OPERATIONS};

}  // namespace tessel
