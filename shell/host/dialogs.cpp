#include "shell/host/dialogs.hpp"

namespace tessel::host {
namespace {
// A dialog that comes this soon after the last one was answered continues a run of them.
constexpr auto DIALOG_RUN_GAP = std::chrono::seconds(3);
// From this dialog of a run on, the user may stop the page's dialogs.
constexpr unsigned OFFER_STOP_AT = 3;
}  // namespace

DialogLook look_of_dialog(PageState& page, const FrontEnd& front_end, std::string_view product_name,
                          std::string_view shown, Clock::time_point now) {
  page.dialog_run = now - page.last_dialog_answered < DIALOG_RUN_GAP ? page.dialog_run + 1 : 1;
  DialogLook look{.title = std::string(product_name), .offer_stop = page.dialog_run >= OFFER_STOP_AT};
  const std::string asker = page.asked.asker("dialog", now).value_or(std::string(shown));
  auto url = Url::parse(asker);
  if (!url || !url->same_origin(front_end.url())) {
    look.from = url && !url->host.empty() ? url->host : "A page of no address";
    look.title = look.from + " \u2014 " + std::string(product_name);
  }
  return look;
}

void dialog_answered(PageState& page, bool stop, Clock::time_point now) {
  page.last_dialog_answered = now;
  page.dialogs_stopped = stop;
}

}  // namespace tessel::host
