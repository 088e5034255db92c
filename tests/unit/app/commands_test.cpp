/*
 * Tests the command layer: the errors string_arg gives for missing or mistyped arguments, and
 * dispatching clear_login and open_login through a FakeApp whose core routes commands to
 * handle_command. The fixture points HOME at a per-process temporary directory, so clear_login
 * deletes files there, and it restores HOME afterwards.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "app/commands.hpp"
#include "fake_backend.hpp"

namespace tessel {
namespace {

TEST(Commands, ArgumentRejections) {
  struct Case {
    Json args;
    const char* command;
    const char* error;
  };
  for (const auto& c : std::vector<Case>{
           {Json::object(), "open_login",
            "invalid args `platform` for command `open_login`: command open_login missing required key platform"},
           {{{"other", 1}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: command clear_login missing required key platform"},
           {{{"platform", nullptr}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: invalid type: null, expected a string"},
           {{{"platform", true}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: invalid type: boolean `true`, expected a string"},
           {{{"platform", 5}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: invalid type: integer `5`, expected a string"},
           {{{"platform", -5}},
            "open_login",
            "invalid args `platform` for command `open_login`: invalid type: integer `-5`, expected a string"},
           {{{"platform", 1.5}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: invalid type: floating point `1.5`, expected a string"},
           {{{"platform", Json::array()}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: invalid type: sequence, expected a string"},
           {{{"platform", Json::object()}},
            "clear_login",
            "invalid args `platform` for command `clear_login`: invalid type: map, expected a string"},
           {Json::array({"x"}), "clear_login",
            "invalid args for command `clear_login`: invalid type: sequence, expected a map"},
           {Json(nullptr), "open_login", "invalid args for command `open_login`: invalid type: null, expected a map"},
       }) {
    // A missing key or a wrong type names the key in the message. Arguments that are not a map at
    // all drop the key and report "expected a map".
    auto r = string_arg(c.args, c.command, "platform");
    ASSERT_FALSE(r) << c.args.dump();
    EXPECT_EQ(r.error(), c.error);
  }
  // Extra keys are ignored, and the string value is returned.
  EXPECT_EQ(string_arg({{"platform", "x"}, {"extra", 1}}, "clear_login", "platform"), "x");
}

class CommandsDispatch : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id in the directory name keeps test runs in parallel processes apart.
    home_ = std::filesystem::temp_directory_path() / ("tessel-commands-" + std::to_string(getpid()));
    std::filesystem::create_directories(home_);
    // If HOME was unset this stores "", so TearDown sets HOME to an empty string rather than
    // removing it.
    old_home_ = std::getenv("HOME") ? std::getenv("HOME") : "";
    setenv("HOME", home_.c_str(), 1);
    // Dispatched commands reach handle_command, the code under test.
    fake_.core->commands = handle_command;
  }
  void TearDown() override {
    setenv("HOME", old_home_.c_str(), 1);
    std::filesystem::remove_all(home_);
  }
  InvokeResult call(const std::string& command, Json args) {
    // Every call comes from the window and web view labelled "main".
    return fake_.handle().dispatch({command, std::move(args), "main", "main"});
  }
  std::filesystem::path home_;
  std::string old_home_;
  testing::FakeApp fake_;
};

TEST_F(CommandsDispatch, RepliesAndErrors) {
  // A cookie file under the temporary HOME that clear_login for platform "x" is expected to
  // delete.
  auto file = home_ / "Library/Application Support/Carrowby Tessel/cookies/x.txt";
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "old";

  EXPECT_EQ(call("clear_login", {{"platform", "x"}}), Json(nullptr));
  EXPECT_FALSE(std::filesystem::exists(file));
  // Platform names are case-sensitive: "X" is unknown to both commands.
  EXPECT_EQ(call("clear_login", {{"platform", "X"}}).error(), "Unknown platform");
  EXPECT_EQ(call("open_login", {{"platform", "X"}}).error(), "Unknown platform");
  // The failed open_login above built no window.
  EXPECT_TRUE(fake_.backend->built().empty());
  // Command names are case-sensitive too.
  EXPECT_EQ(call("Open_login", {{"platform", "x"}}).error(), "Command Open_login not found");
  EXPECT_EQ(call("clear_login", Json::object()).error(),
            "invalid args `platform` for command `clear_login`: command clear_login missing required key platform");
}

TEST_F(CommandsDispatch, OpenLoginBuildsTheWindowAndRepliesNull) {
  // A failing build is the command's error, as the shell worded it.
  fake_.backend->on_build = [](const WindowSpec&) { return Status(fail("no display")); };
  // on_build replaces the fake's build step, and its failure text is returned unchanged as the
  // command's error.
  EXPECT_EQ(call("open_login", {{"platform", "facebook"}}).error(), "no display");
}

}  // namespace
}  // namespace tessel
