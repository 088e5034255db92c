/*
 * These tests cover QuitRound. It asks the pages of the given windows, one at a time, whether to
 * close, in order of their numbers, and ends the app through the desktop once every one has
 * agreed. Only the window being asked can move the round on. Its agreement, or its window going
 * away, passes to the next window; stays ends the round without quitting. Windows the desktop
 * reports absent are skipped. FakeDesktop records each window asked and counts quits.
 */
#include "shell/host/quit.hpp"

#include <gtest/gtest.h>

#include "shell/host/fake_desktop.hpp"

namespace tessel::host {
namespace {

using testing::FakeDesktop;

// The number sets the order of opening; the cases pass the windows shuffled to show the round
// sorts them.
const Window A{"main", 1}, B{"window-2", 2}, C{"window-3", 3};

TEST(Quit, EveryPageIsAskedInTurnOldestFirstThenTheAppEnds) {
  struct Case {
    const char* name;
    std::vector<Window> windows;
    std::vector<bool> answers;  // each asked page's, in turn
    std::size_t asked;
    int quits;
  };
  const Case cases[] = {
      {"no windows", {}, {}, 0, 1},
      {"all agree", {C, A, B}, {true, true, true}, 3, 1},
      {"the first says no", {A, B}, {false}, 1, 0},
      {"the last says no", {A, B, C}, {true, true, false}, 3, 0},
  };
  for (const auto& c : cases) {
    FakeDesktop desktop;
    QuitRound round(desktop);
    round.start(c.windows);
    // Each answer goes to the window asked at that moment; agreeing with it returns true.
    for (bool agreed : c.answers) {
      ASSERT_TRUE(round.asked()) << c.name;
      if (agreed) EXPECT_TRUE(round.agreed(*round.asked())) << c.name;
      else round.stays();
    }
    // A refusal stops the round, so windows after the refusing one are never asked.
    EXPECT_EQ(desktop.asked.size(), c.asked) << c.name;
    EXPECT_EQ(desktop.quits, c.quits) << c.name;
    // Once it has ended, by quitting or by a refusal, the round is no longer asking.
    EXPECT_FALSE(round.asking()) << c.name;
  }
}

TEST(Quit, AsksInOrderOfOpeningAndSkipsWindowsGone) {
  FakeDesktop desktop;
  // Window 2 is no longer open.
  desktop.present = [](const Window& w) { return w.id != 2; };
  QuitRound round(desktop);
  round.start({C, B, A});
  // Only the lowest-numbered open window is asked at first.
  EXPECT_EQ(desktop.asked, std::vector<Window>{A});
  round.agreed(A);
  // B is skipped because the desktop reports it gone, so C is asked next.
  EXPECT_EQ(desktop.asked, (std::vector<Window>{A, C}));
  // The asked window goes without answering: the round goes on.
  round.gone(C);
  // The vanished window counted as having agreed, so the app quits.
  EXPECT_EQ(desktop.quits, 1);
}

TEST(Quit, APageThatAgreesAtOnceMovesTheRoundOnWithinTheAsking) {
  FakeDesktop desktop;
  QuitRound round(desktop);
  // The page answers from inside the desktop's ask call, so agreed runs while start is still
  // asking.
  desktop.page_answers = [&](const Window& w) { round.agreed(w); };
  round.start({A, B});
  // Both windows were asked within the single start call.
  EXPECT_EQ(desktop.asked, (std::vector<Window>{A, B}));
  EXPECT_EQ(desktop.quits, 1);
}

TEST(Quit, AWindowClosedOnItsOwnIsNotPartOfTheRound) {
  FakeDesktop desktop;
  QuitRound round(desktop);
  EXPECT_FALSE(round.agreed(A));  // no round: that window simply closes
  round.start({A, B});
  // Only the window currently asked can move the round on.
  EXPECT_FALSE(round.agreed(B));  // not the one asked
  // App windows ask their page before closing; sign-in windows close without asking.
  EXPECT_TRUE(asks_before_closing(PageState(WindowKind::App)));
  EXPECT_FALSE(asks_before_closing(PageState(WindowKind::SignIn)));
}

}  // namespace
}  // namespace tessel::host
