#pragma once
// How a page's alert, confirm, prompt and leave question are shown: titled with the app's name,
// another site's question named as that site's, and a page that keeps showing them offered a way
// to stop them, as browsers offer.
#include <string>
#include <string_view>

#include "shell/host/front_end.hpp"
#include "shell/host/page_state.hpp"

namespace tessel::host {

struct DialogLook {
  std::string title;
  std::string from;  // if not empty, the site that asks, named in the dialog as "<from> says:"
  // With a check box to stop the page's further dialogs.
  bool offer_stop = false;
};

// The engine's leave question has fixed words; a page cannot word it (browsers ignore its text).
inline constexpr const char* LEAVE_HEADING = "Leave this page?";
inline constexpr const char* LEAVE_DETAIL = "Changes you made may not be saved.";
inline constexpr const char* STOP_DIALOGS = "_Don't let this page show more dialogs";

// A dialog of the page in `page`'s window, which shows `shown` (its address): how it looks. It
// counts in the page's run of dialogs. Another site's question must not pass for the app's,
// whether it is the page's or a frame's (as its page told, FrameAsks "dialog").
DialogLook look_of_dialog(PageState& page, const FrontEnd& front_end, std::string_view product_name,
                          std::string_view shown, Clock::time_point now);
// The user answered one; `stop`: they checked the box, and the page's next dialogs are answered
// unshown until another page commits.
void dialog_answered(PageState& page, bool stop, Clock::time_point now);

}  // namespace tessel::host
