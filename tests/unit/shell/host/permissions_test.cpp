/*
 * These tests cover the rules that decide whether a permission request counts as the app's, and
 * how each kind of request is answered. asks_as_app reads a PageState: its window kind, whether it
 * was served from the app's own server, and the origins its frames reported per kind. It checks
 * that state against the FrontEnd. PermissionRules.decide grants, denies or returns no verdict;
 * with no verdict it fills a PermissionQuestion so the user can be asked. answered stores the
 * user's replies, and state reports each permission name as granted, denied or still to prompt.
 */
#include "shell/host/permissions.hpp"

#include <gtest/gtest.h>

namespace tessel::host {
namespace {

using Kind = PermissionRequest::Kind;
const FrontEnd FRONT(*Url::parse("http://127.0.0.1:3017/"));

// A page asks as the app only when it is in an App window and came from the app's own server. Its
// frame must also have reported either no origin or the front end's own origin. Sign-in windows
// and pop-ups never ask as the app.
TEST(Permissions, WhoAsksIsTheAppOnlyFromItsOwnServerInItsOwnWindow) {
  struct Case {
    const char* name;
    WindowKind kind;
    bool own_server;
    const char* frame;  // the origin its page told for the kind, or none
    bool app;
  };
  const Case cases[] = {
      {"app page", WindowKind::App, true, nullptr, true},
      {"app page, its own frame", WindowKind::App, true, "http://127.0.0.1:3017", true},
      {"frame of another origin", WindowKind::App, true, "http://localhost:3017", false},
      {"frame of no origin", WindowKind::App, true, "null", false},
      {"not the app's server", WindowKind::App, false, nullptr, false},
      {"sign-in window", WindowKind::SignIn, true, nullptr, false},
      {"sign-in pop-up", WindowKind::SignInPopup, true, nullptr, false},
  };
  // One instant serves every case, so a reported origin can never have gone stale before it is
  // checked.
  const auto now = Clock::now();
  for (const auto& c : cases) {
    PageState page(c.kind);
    page.from_own_server = c.own_server;
    // A null frame means nothing was reported; otherwise the origin is recorded for the
    // "clipboard" kind, the same kind that is checked next.
    if (c.frame) page.asked.told("clipboard", c.frame, now);
    EXPECT_EQ(asks_as_app(page, FRONT, "clipboard", now), c.app) << c.name;
  }
}

// A frame's reported origin covers only the next request of its own kind, and only for a short
// time.
TEST(Permissions, AFramesWordIsForTheNextRequestOnlyAndGoesStale) {
  const auto now = Clock::now();
  PageState page(WindowKind::App);
  page.from_own_server = true;
  page.asked.told("clipboard", "https://evil.example", now);
  EXPECT_TRUE(asks_as_app(page, FRONT, "query", now));  // another kind
  // This clipboard request uses the foreign origin, so it is not the app's, and the report is
  // spent.
  EXPECT_FALSE(asks_as_app(page, FRONT, "clipboard", now));
  EXPECT_TRUE(asks_as_app(page, FRONT, "clipboard", now));  // used up
  page.asked.told("clipboard", "https://evil.example", now);
  // Three seconds after the report, the origin no longer counts. The test shows only that three
  // seconds is past the limit, not where the limit lies.
  EXPECT_TRUE(asks_as_app(page, FRONT, "clipboard", now + std::chrono::seconds(3)));
}

// Each case gives the request, whether it came from the app, the verdict, and the permission names
// put into the question.
TEST(Permissions, KindsAreGrantedAskedOrDenied) {
  struct Case {
    PermissionRequest request;
    bool app;
    std::optional<bool> verdict;  // none: the user is asked
    std::vector<std::string> kinds;
  };
  // The app gets notifications and the clipboard outright, and a non-app page is always refused.
  // Media's flags pick microphone, camera and display capture in that order, as the lists show.
  // The trailing text becomes the suffix of "media-key-system:" or "storage-access:". A media
  // request with no flag set is refused.
  const Case cases[] = {
      {{Kind::Notification}, true, true, {}},
      {{Kind::Clipboard}, true, true, {}},
      {{Kind::Notification}, false, false, {}},
      {{Kind::Geolocation}, true, std::nullopt, {"geolocation"}},
      {{Kind::Geolocation}, false, false, {}},
      {{Kind::Media, true, true}, true, std::nullopt, {"camera", "microphone"}},
      {{Kind::Media, true}, true, std::nullopt, {"microphone"}},
      {{Kind::Media, false, false, true}, true, std::nullopt, {"display-capture"}},
      {{Kind::Media}, true, false, {}},
      {{Kind::MediaKeySystem, false, false, false, "org.w3.clearkey"},
       true,
       std::nullopt,
       {"media-key-system:org.w3.clearkey"}},
      {{Kind::StorageAccess, false, false, false, "cdn.example"}, true, std::nullopt, {"storage-access:cdn.example"}},
      {{Kind::Other}, true, false, {}},
  };
  // The name given here appears in the question and detail texts below.
  PermissionRules rules("Tessel");
  for (const auto& c : cases) {
    // A fresh question for each case, so kinds from one case cannot carry into the next.
    PermissionQuestion question;
    EXPECT_EQ(rules.decide(c.request, c.app, &question), c.verdict) << static_cast<int>(c.request.kind);
    EXPECT_EQ(question.kinds, c.kinds);
  }
}

// Answers stay for the run and are kept per permission name. A media request is settled only once
// every name it needs has an answer.
TEST(Permissions, AnswersHoldForTheRunPerKindAndShowInQueries) {
  PermissionRules rules("Tessel");
  PermissionQuestion question;
  // Neither camera nor microphone has an answer yet, so there is no verdict and the question names
  // both.
  EXPECT_EQ(rules.decide({Kind::Media, true, true}, true, &question), std::nullopt);
  EXPECT_EQ(question.question, "Tessel: allow this page to use your camera and microphone?");
  EXPECT_EQ(question.detail, "The answer holds until Tessel is closed.");
  // The second argument says whether the asker is the app. Before any answer, the app sees a
  // prompt.
  EXPECT_EQ(rules.state("camera", true), PermissionState::Prompt);
  rules.answered({"camera"}, true);
  EXPECT_EQ(rules.state("camera", true), PermissionState::Granted);
  // A page that is not the app is denied whatever the app was granted.
  EXPECT_EQ(rules.state("camera", false), PermissionState::Denied);
  // A camera-only request is now settled without asking, so no question object is needed.
  EXPECT_EQ(rules.decide({Kind::Media, false, true}, true, nullptr), true);
  EXPECT_EQ(rules.decide({Kind::Media, true, true}, true, nullptr), std::nullopt);  // the microphone is not known
  rules.answered({"microphone"}, false);
  EXPECT_EQ(rules.decide({Kind::Media, true, true}, true, nullptr), false);  // one refused refuses both
  // Notifications read as granted for the app without ever being asked, just as decide grants them
  // outright.
  EXPECT_EQ(rules.state("notifications", true), PermissionState::Granted);
  EXPECT_EQ(rules.state("notifications", false), PermissionState::Denied);
}

}  // namespace
}  // namespace tessel::host
