/*
 * Words what happened to a page's process in two ways: page_end_line for stderr, and page_end_page
 * as a small HTML page whose buttons go to the control addresses, with a Close button in every
 * kind of window but App.
 */
#include "shell/host/page_end.hpp"

#include "shell/base/text.hpp"

namespace tessel::host {
namespace {

std::string_view what_happened(PageEnd end) {
  switch (end) {
    case PageEnd::Crashed: return "crashed";
    case PageEnd::OutOfMemory: return "was ended for using too much memory";
    case PageEnd::Ended: return "was ended";
  }
  // Reached only for a value outside the enum's three cases.
  return "ended";
}

}  // namespace

std::string page_end_line(std::string_view label, PageEnd end) {
  return "the page in window `" + std::string(label) + "` " + std::string(what_happened(end));
}

std::string page_end_page(std::string_view product, PageEnd end, WindowKind kind) {
  // Only the product name is escaped by html_text; the fixed words and control addresses go in as
  // they stand.
  std::string html =
      "<!doctype html><meta charset=\"utf-8\"><title>" + html_text(product) +
      "</title><style>body{font:16px/1.5 sans-serif;margin:3em;max-width:40em;color:#1f2937}h1{font-size:1.4em}"
      "button{font:inherit;padding:.4em 1.2em;margin-right:.5em}</style><h1>This page " +
      std::string(what_happened(end)) +
      "</h1><p>What it showed is gone. Reload opens it again.</p><p><button autofocus onclick=\"location.href='" +
      RELOAD_ENDED_PAGE + "'\">Reload</button>";
  if (kind != WindowKind::App)
    html += std::string("<button onclick=\"location.href='") + CLOSE_WINDOW + "'\">Close</button>";
  return html + "</p>";
}

}  // namespace tessel::host
