// The core's module registry: operations by key, and what an installed module hears.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_backend.hpp"

namespace tessel {
namespace {

// What the probe module heard, kept in the application's managed state.
struct Heard {
  std::vector<std::string> facts;
};
// manage<Heard>() runs before state<Heard>() on every note, so whichever hook fires first finds
// the state in place. The facts list keeps the order in which the hooks ran.
void note(const ModuleHost& host, std::string fact) {
  host.app.manage<Heard>();
  host.app.state<Heard>()->facts.push_back(std::move(fact));
}

// echo hands back the call's arguments unchanged, as the test at 589 expects.
constexpr Operation PROBE_OPERATIONS[] = {
    {"echo", [](const ModuleHost&, const Invoke& call) -> InvokeResult { return call.args; }},
};
constexpr Module PROBE{
    .name = "probe",
    .operations = PROBE_OPERATIONS,
    .page_gone =
        [](const ModuleHost& host, const std::string& view, const PageResources& dropped) {
          // The count shows how many int resources the page still held when the module heard it
          // was gone; the test adds one.
          note(host, "gone " + view + " with " + std::to_string(dropped.all<int>().size()));
        },
    .window_built = [](const ModuleHost& host, const Window& w) { note(host, "built " + w.label); },
    .menu_chosen = [](const ModuleHost& host, std::uint32_t id) { note(host, "chosen " + std::to_string(id)); },
    .tray_clicked = [](const ModuleHost& host, const TrayClick& click) { note(host, "clicked " + click.id); },
};

// A key is "plugin:", the module's name, "|" and the operation's name, matched whole. Prefixes, an
// extra segment, another module's name or a missing part are refused.
TEST(ModuleRegistry, AnOperationByItsWholeKey) {
  EXPECT_TRUE(find_operation(PROBE, "plugin:probe|echo"));
  for (const char* key : {"plugin:probe|ech", "plugin:probe|echo|x", "plugin:probex|echo", "plugin:prob|echo",
                          "probe|echo", "plugin:probe", "plugin:|echo"})
    EXPECT_FALSE(find_operation(PROBE, key)) << key;
}

TEST(ModuleRegistry, InstalledOnesAreCalledAndHearOfPagesWindowsMenusAndTheTray) {
  testing::FakeApp fake;
  fake.core->install(std::span(&PROBE, 1));
  auto app = fake.handle();
  EXPECT_EQ(detail::module_operation(fake.core, {"plugin:probe|echo", Json{1}, "main", "main"}), Json{1});
  // An operation the installed module does not have gives a failing result.
  EXPECT_FALSE(detail::module_operation(fake.core, {"plugin:probe|nope", {}, "main", "main"}));

  ASSERT_TRUE(app.build_window({.label = "main", .url = *Url::parse("http://127.0.0.1:3017/")}));
  fake.core->resources.add("main", std::make_shared<int>(1));
  fake.core->listeners.add("main", "x", 1);
  // After the window is built, each of these calls adds one fact, so the list below also checks
  // their order.
  detail::page_gone(fake.core, "main");
  detail::menu_chosen(fake.core, 7);
  detail::tray_clicked(fake.core, {.id = "dl"});
  EXPECT_EQ(app.state<Heard>()->facts,
            (std::vector<std::string>{"built main", "gone main with 1", "chosen 7", "clicked dl"}));
  // The page's listeners and resources went before the modules heard of it.
  EXPECT_TRUE(fake.core->listeners.listening("x").empty());
  EXPECT_TRUE(fake.core->resources.all<int>("main").empty());
}

}  // namespace
}  // namespace tessel
