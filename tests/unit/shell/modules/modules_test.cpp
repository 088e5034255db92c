// The built-in modules over a backend with known facts: the replies' shapes, argument errors,
// and what each page holds.
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "builtin_app.hpp"
#include "login_test_home.hpp"
#include "shell/core/page_protocol.hpp"

namespace tessel {
namespace {

namespace fs = std::filesystem;

// Known facts for the window "main", and images of one pixel per byte given.
class FactsBackend : public testing::FakeBackend {
 public:
  // Only main has facts. For any other window the failure reaches the page as the reply, as the
  // "nope" case shows.
  Result<WindowFacts> window_facts(const Window& w) override {
    if (w.label != "main") return fail("window `" + w.label + "` not found");
    WindowFacts f;
    f.title = "Tessel";
    f.inner_size = {1100, 780};
    f.outer_size = {1100, 817};
    f.webview_position = {0, 37};
    f.outer_position = Position{10, 20};
    f.inner_position = Position{10, 57};
    f.maximized = true;
    f.monitor = screen;
    return f;
  }
  std::vector<Monitor> monitors() override { return {screen, side}; }
  std::optional<Monitor> primary_monitor() override { return side; }
  std::optional<Position> cursor_position() override { return Position{5, 6}; }
  Theme theme() override { return Theme::Dark; }
  Status toggle_maximize(const Window& w) override {
    toggled.push_back(w.label);
    return {};
  }
  // Each byte given becomes one grey, opaque pixel in a single row.
  Result<Image> decode_image(std::span<const std::uint8_t> bytes) override {
    if (bytes.empty()) return fail("not an image this shell reads: empty");
    // A small file of a large picture; its pixels left out, only its size counts.
    if (bytes.size() == 1 && bytes[0] == 'L') return Image{{4096, 4096}, {}};
    // Width is the number of bytes, so {9, 200} gives a 2 × 1 image whose rgba is
    // 9,9,9,255,200,200,200,255.
    Image image{{static_cast<int>(bytes.size()), 1}, {}};
    for (auto b : bytes) image.rgba.insert(image.rgba.end(), {b, b, b, 255});
    return image;
  }
  // screen is named, at scale 1; side is unnamed, lies to its right from x 1920, has scale 2, and
  // is the primary monitor.
  Monitor screen{"DP-1", {1920, 1080}, {0, 0}, 1};
  Monitor side{std::nullopt, {1280, 1024}, {1920, 0}, 2};
  // Labels of the windows whose maximised state was toggled, in order.
  std::vector<std::string> toggled;
};

// The identifier and the app-data folder both sit under the test's home, so the path replies can
// be checked against it.
struct Modules : ::testing::Test, testing::BuiltinApp<FactsBackend> {
  Modules() {
    core->config.identifier = "com.carrowby.tessel";
    core->app_data = [this] { return home.root() / "Library" / "Application Support" / "Carrowby Tessel"; };
  }
  // With no module for an operation, the error is the one the page would get for an operation this
  // shell lacks.
  InvokeResult call(const std::string& module, const std::string& op, Json args = Json::object(),
                    const std::string& view = "main") {
    auto reply = operation(module, op, std::move(args), view);
    return reply ? *reply : std::unexpected(module_key(module, op) + " is not supported by this shell");
  }
  testing::ScopedHome home;
};

struct Case {
  const char* module;
  const char* op;
  Json args;
  InvokeResult reply;
};

// As the page reads it.
std::string show(const InvokeResult& r) { return r ? "reply " + reply_text(*r) : "error " + r.error(); }

// Compares replies through show, so errors are compared by their message text as well.
void check(Modules& m, const std::vector<Case>& cases) {
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.module) + "|" + c.op + " " + c.args.dump());
    EXPECT_EQ(show(m.call(c.module, c.op, c.args)), show(c.reply));
  }
}

std::unexpected<std::string> error(std::string text) { return std::unexpected(std::move(text)); }

TEST_F(Modules, WindowAndWebviewRepliesFromTheBackendsFacts) {
  const Json screen = {{"name", "DP-1"},
                       {"size", {{"width", 1920}, {"height", 1080}}},
                       {"position", {{"x", 0}, {"y", 0}}},
                       {"scaleFactor", 1.0}};
  const Json side = {{"name", nullptr},
                     {"size", {{"width", 1280}, {"height", 1024}}},
                     {"position", {{"x", 1920}, {"y", 0}}},
                     {"scaleFactor", 2.0}};
  // Calls without a label act on the calling window, main. login-x is listed too because the
  // fixture reserves it.
  check(*this,
        {
            {"window", "get_all_windows", {}, Json{"login-x", "main"}},
            {"window", "title", {}, Json("Tessel")},
            {"window", "title", {{"label", "main"}}, Json("Tessel")},
            {"window", "inner_size", {}, Json{{"width", 1100}, {"height", 780}}},
            {"window", "outer_position", {}, Json{{"x", 10}, {"y", 20}}},
            {"window", "inner_position", {}, Json{{"x", 10}, {"y", 57}}},
            {"window", "is_maximized", {}, Json(true)},
            {"window", "is_fullscreen", {}, Json(false)},
            {"window", "theme", {}, Json("dark")},
            {"window", "current_monitor", {}, screen},
            {"window", "primary_monitor", {}, side},
            {"window", "available_monitors", {}, Json{screen, side}},
            {"window", "monitor_from_point", {{"x", 1920}, {"y", 1023.5}}, side},
            {"window", "monitor_from_point", {{"x", 3200}, {"y", 0}}, Json(nullptr)},
            {"window",
             "monitor_from_point",
             {{"x", "1"}, {"y", 0}},
             error("invalid args for `plugin:window|monitor_from_point`: expected the number member `x`")},
            {"window", "cursor_position", {}, Json{{"x", 5}, {"y", 6}}},
            {"window", "scene_identifier", {}, Json(nullptr)},
            {"window", "title", {{"label", "nope"}}, error("window `nope` not found")},
            {"window",
             "title",
             {{"label", 7}},
             error("invalid args for `plugin:window|title`: expected the member `label` to be a text, when given")},
            {"window", "internal_toggle_maximize", {}, Json(nullptr)},
            {"window", "set_size", {}, error("plugin:window|set_size is not supported by this shell")},
            {"webview",
             "get_all_webviews",
             {},
             Json{{{"label", "login-x"}, {"windowLabel", "login-x"}}, {{"label", "main"}, {"windowLabel", "main"}}}},
            {"webview", "webview_position", {}, Json{{"x", 0}, {"y", 37}}},
            {"webview", "webview_size", {}, Json{{"width", 1100}, {"height", 780}}},
        });
  // Only internal_toggle_maximize reached the backend's toggle, once for main.
  EXPECT_EQ(backend->toggled, std::vector<std::string>{"main"});
}

TEST_F(Modules, ImagesArePerPageResources) {
  // Ids are given in order: the image from new is 1 and the one from from_bytes is 2.
  check(
      *this,
      {
          {"image", "new", {{"rgba", {1, 2, 3, 4, 5, 6, 7, 8}}, {"width", 2}, {"height", 1}}, Json(1)},
          {"image", "from_bytes", {{"bytes", {9, 200}}}, Json(2)},
          {"image", "size", {{"rid", 2}}, Json{{"width", 2}, {"height", 1}}},
          {"image", "rgba", {{"rid", 1}}, Json{1, 2, 3, 4, 5, 6, 7, 8}},
          {"image", "rgba", {{"rid", 2}}, Json{9, 9, 9, 255, 200, 200, 200, 255}},
          {"image",
           "new",
           {{"rgba", {1, 2, 3}}, {"width", 1}, {"height", 1}},
           error(
               "invalid args for `plugin:image|new`: expected `rgba` to hold width × height × 4 bytes of a non-empty image")},
          {"image",
           "new",
           {{"rgba", {256, 0, 0, 0}}, {"width", 1}, {"height", 1}},
           error("invalid args for `plugin:image|new`: expected the member `rgba` to be a list of bytes (0 to 255)")},
          {"image", "from_bytes", {{"bytes", Json::array()}}, error("not an image this shell reads: empty")},
          {"image",
           "from_path",
           {{"path", "icons/x.png"}},
           error("invalid args for `plugin:image|from_path`: expected an absolute `path`")},
          {"image",
           "from_path",
           {{"path", "/nonexistent/x.png"}},
           error("cannot read /nonexistent/x.png: No such file or directory")},
          {"image", "from_path", {{"path", "/dev/null"}}, error("cannot read /dev/null: not a file")},
          // A regular file whose read fails.
          {"image",
           "from_path",
           {{"path", "/proc/self/mem"}},
           error("cannot read /proc/self/mem: Input/output error (os error 5)")},
          {"image",
           "size",
           {{"rid", -1}},
           error("invalid args for `plugin:image|size`: expected the whole number member `rid`")},
          {"resources", "close", {{"rid", 1}}, Json(nullptr)},
          {"image",
           "size",
           {{"rid", 1}},
           error("invalid args for `plugin:image|size`: no image with id 1 in this page")},
          {"resources",
           "close",
           {{"rid", 1}},
           error("invalid args for `plugin:resources|close`: no resource with id 1 in this page")},
      });
  // Another page has none of them; a new page in the view has none either.
  EXPECT_EQ(show(call("image", "size", {{"rid", 2}}, "login-x")),
            "error invalid args for `plugin:image|size`: no image with id 2 in this page");
  // A new page in the main view starts with none of the old page's resources.
  detail::page_gone(core, "main");
  EXPECT_EQ(show(call("image", "size", {{"rid", 2}})),
            "error invalid args for `plugin:image|size`: no image with id 2 in this page");
}

// Decoded images are large where their files are not: a page holds at most 32 Mi pixels of them.
TEST_F(Modules, APagesImagesHaveABoundInAll) {
  const Json large = {{"bytes", {'L'}}};
  EXPECT_EQ(call("image", "from_bytes", large), Json(1));
  EXPECT_EQ(call("image", "from_bytes", large), Json(2));
  const std::string refused = "this page's images would hold more than 33554432 pixels in all: close some first";
  EXPECT_EQ(call("image", "from_bytes", large).error(), refused);
  EXPECT_EQ(call("image", "new", {{"rgba", {1, 2, 3, 4}}, {"width", 1}, {"height", 1}}).error(), refused);
  // Another page has a bound of its own; one closed makes room.
  EXPECT_EQ(call("image", "from_bytes", large, "other"), Json(3));
  EXPECT_TRUE(call("resources", "close", {{"rid", 1}}));
  // Closing image 1 frees its 16777216 pixels, making room for a fourth.
  EXPECT_EQ(call("image", "from_bytes", large), Json(4));
}

TEST_F(Modules, AppAndPathReplies) {
  const fs::path h = home.root();
  fs::create_directories(h / "conf");
  // The download folder is named relative to $HOME in user-dirs.dirs, under the config folder set
  // next.
  std::ofstream(h / "conf" / "user-dirs.dirs") << "XDG_DOWNLOAD_DIR=\"$HOME/Dl\"\n";
  ::setenv("XDG_CONFIG_HOME", (h / "conf").c_str(), 1);
  ::unsetenv("XDG_CACHE_HOME");
  // The number 21 resolves to the home folder here, and "a/../b" under it resolves to h/b. appLog
  // is appData's "logs", appConfig and appCache are the identifier under the config and cache
  // folders, and desktop falls back to "Desktop" in home when user-dirs does not name it.
  check(
      *this,
      {
          {"app", "supports_multiple_windows", {}, Json(true)},
          {"app", "bundle_type", {}, Json(nullptr)},
          {"app", "register_listener", {{"event", "back-button"}, {"handler", 3}}, Json(nullptr)},
          {"app",
           "register_listener",
           {{"event", "back-button"}},
           error("invalid args for `plugin:app|register_listener`: expected the whole number member `handler`")},
          {"app", "remove_listener", {{"event", "back-button"}, {"id", 3}}, Json(nullptr)},
          {"path", "resolve_directory", {{"directory", "home"}}, Json(h.string())},
          {"path", "resolve_directory", {{"directory", 21}, {"path", "a/../b"}}, Json((h / "b").string())},
          {"path",
           "resolve_directory",
           {{"directory", "appData"}},
           Json((h / "Library/Application Support/Carrowby Tessel").string())},
          {"path",
           "resolve_directory",
           {{"directory", "appLog"}},
           Json((h / "Library/Application Support/Carrowby Tessel/logs").string())},
          {"path", "resolve_directory", {{"directory", "appConfig"}}, Json((h / "conf/com.carrowby.tessel").string())},
          {"path", "resolve_directory", {{"directory", "appCache"}}, Json((h / ".cache/com.carrowby.tessel").string())},
          {"path", "resolve_directory", {{"directory", "download"}}, Json((h / "Dl").string())},
          {"path", "resolve_directory", {{"directory", "desktop"}}, Json((h / "Desktop").string())},
          {"path",
           "resolve_directory",
           {{"directory", "audio"}},
           error("the audio folder is not known on this system")},
          {"path",
           "resolve_directory",
           {{"directory", 24}},
           error(
               "invalid args for `plugin:path|resolve_directory`: expected the member `directory` to name a folder (1 to "
               "23, or \"home\", \"appData\" and the like)")},
          {"path", "join", {{"paths", {"a", "../b", "c"}}}, Json("b/c")},
          {"path",
           "join",
           {{"paths", {"a", 1}}},
           error("invalid args for `plugin:path|join`: expected the member `paths` to be a list of texts")},
          {"path", "basename", {{"path", "/a/b.html"}, {"ext", ".html"}}, Json("b")},
          {"path", "is_absolute", {{"path", "a"}}, Json(false)},
          {"path", "dirname", {}, error("invalid args for `plugin:path|dirname`: expected the text member `path`")},
      });
  ::unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
}  // namespace tessel
