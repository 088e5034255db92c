/*
 * Builds the HTML of the status pages and the text that says how a process ended. Every page goes
 * through one shared template, which escapes the product name, the heading and the output. The
 * body goes in as markup, so each caller escapes the dynamic parts of its own body before handing
 * it over. describe_end also feeds the watcher's stderr report, and it names signals from a small
 * fixed table.
 */
#include "server/status_pages.hpp"

#include <signal.h>

#include <array>
#include <utility>

#include "shell/base/text.hpp"

namespace tessel {
namespace {

// Gives the signal's name when it is one of these twelve, else an empty string, which describe_end
// takes as having no name to add.
std::string signal_name(int signal) {
  // clang-format off
  static constexpr std::array<std::pair<int, const char*>, 12> NAMES = {{
      {SIGHUP, "SIGHUP"}, {SIGINT, "SIGINT"}, {SIGQUIT, "SIGQUIT"}, {SIGILL, "SIGILL"},
      {SIGABRT, "SIGABRT"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGKILL, "SIGKILL"},
      {SIGSEGV, "SIGSEGV"}, {SIGPIPE, "SIGPIPE"}, {SIGTERM, "SIGTERM"}, {SIGTRAP, "SIGTRAP"},
  }};
  // clang-format on
  for (const auto& [number, name] : NAMES)
    if (number == signal) return name;
  return {};
}

// One page: the product's name over a heading, the body, and the output when there is any.
std::string page(std::string_view product, std::string_view heading, const std::string& body, std::string_view output) {
  // The heading goes into both the title and the h1, while body is appended as markup, so its
  // callers must escape what they put in it.
  std::string html =
      "<!doctype html><meta charset=\"utf-8\"><title>" + html_text(heading) +
      "</title><style>body{font:16px/1.5 sans-serif;margin:3em;max-width:52em;color:#1f2937}"
      "h1{font-size:1.4em}.app{color:#6b7280}pre{background:#f3f4f6;padding:1em;overflow:auto;"
      "max-height:50vh;white-space:pre-wrap}button{font:inherit;padding:.4em 1.2em}</style>"
      "<p class=\"app\">" +
      html_text(product) + "</p><h1>" + html_text(heading) + "</h1>" + body;
  if (!output.empty()) html += "<p>Its last output:</p><pre>" + html_text(output) + "</pre>";
  return html;
}

}  // namespace

std::string describe_end(const ProcessEnd& end) {
  // A normal exit wins over a signal, and with neither set the text is "an unknown way".
  if (end.status) return "status " + std::to_string(*end.status);
  if (!end.signal) return "an unknown way";
  std::string name = signal_name(*end.signal);
  // Signal 9 gives "signal 9 (SIGKILL)", and a signal missing from the table gives just "signal
  // N".
  return "signal " + std::to_string(*end.signal) + (name.empty() ? "" : " (" + name + ")");
}

std::string starting_page(std::string_view product, std::chrono::milliseconds waited) {
  // The count goes on in the page itself: nothing needs to be loaded again while it waits.
  const long seconds = static_cast<long>(waited.count() / 1000);
  return page(product, "Starting its server…",
              "<p>Waiting for it to answer: <span id=\"waited\">" + std::to_string(seconds) +
                  "</span> s.</p><script>let s=" + std::to_string(seconds) +
                  ";setInterval(()=>{document.getElementById('waited').textContent=++s},1000)</script>",
              {});
}

std::string stopped_page(std::string_view product, const ProcessEnd& end, std::string_view output,
                         std::string_view restart_link) {
  return page(product, "The server stopped",
              "<p>It ended with " + html_text(describe_end(end)) +
                  ". Restart starts it again, and the app comes back once it answers.</p>"
                  "<p><button autofocus onclick=\"location.href='" +
                  html_text(restart_link) + "'\">Restart</button></p>",
              output);
}

std::string no_answer_page(std::string_view product, std::string_view address, std::string_view output) {
  // The address is joined into the heading unescaped here, because page escapes the heading when
  // it writes it.
  return page(product, "The server did not answer on " + std::string(address),
              "<p>It is still running. The window goes to it as soon as it answers.</p>", output);
}

}  // namespace tessel
