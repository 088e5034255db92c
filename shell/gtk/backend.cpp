#include "shell/gtk/backend.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <system_error>

#include "shell/core/bridge_script.hpp"
#include "shell/core/page_protocol.hpp"
#include "shell/glib/quit_signals.hpp"
#include "shell/glib/tray.hpp"
#include "shell/gtk/bridge.hpp"
#include "shell/gtk/browser_keys.hpp"
#include "shell/gtk/closing.hpp"
#include "shell/gtk/cookies.hpp"
#include "shell/gtk/downloads.hpp"
#include "shell/gtk/drops.hpp"
#include "shell/gtk/launch.hpp"
#include "shell/gtk/menus.hpp"
#include "shell/gtk/navigation.hpp"
#include "shell/gtk/permissions.hpp"
#include "shell/gtk/popups.hpp"
#include "shell/gtk/web_process/protocol.hpp"
#include "shell/gtk/window_ops.hpp"
#include "shell/gtk/x11.hpp"
#include "shell/host/permissions.hpp"
#include "shell/os/environment.hpp"
#include "shell/os/files.hpp"
#include "shell/os/os.hpp"

namespace tessel {

std::unique_ptr<Backend> make_desktop_backend() { return std::make_unique<gtk::GtkBackend>(); }

namespace gtk {
namespace {

constexpr const char* LABEL_KEY = "tessel-label";
constexpr const char* ID_KEY = "tessel-id";
constexpr const char* TITLE_KEY = "tessel-title";

// Xlib's exit handler outlives the backend whose loop it ends; only one loop runs in a process.
GtkBackend* looping = nullptr;

// Without a GPU render node, GL is emulated on the CPU (llvmpipe), which is slower and much
// heavier than the toolkits' own software paths.
bool software_rendering_only() {
  std::error_code ec;
  for (const auto& node : std::filesystem::directory_iterator("/dev/dri", ec))
    if (node.path().filename().string().starts_with("renderD")) return false;
  return true;
}

// A render node's path that names none, so that nothing opens a device by it.
constexpr const char* NO_RENDER_NODE = "/dev/dri/none";

// To the flags the user set, if any.
void add_gdk_debug_flag(std::string_view flag) {
  const char* set = g_getenv("GDK_DEBUG");
  std::string flags = set ? set : "";
  if (!flags.empty()) flags += ':';
  g_setenv("GDK_DEBUG", (flags + std::string(flag)).c_str(), TRUE);
}

void set_feature(WebKitSettings* settings, std::string_view id, bool enabled) {
  g_autoptr(WebKitFeatureList) features = webkit_settings_get_all_features();
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i)
    if (WebKitFeature* feature = webkit_feature_list_get(features, i); id == webkit_feature_get_identifier(feature))
      webkit_settings_set_feature_enabled(settings, feature, enabled);
}

// Without XDG_RUNTIME_DIR, GLib gives WebKit the cache folder for its sockets, and WebKit's sandbox
// writes there as it starts its D-Bus proxy; GLib ends the app with SIGTRAP when that fails, on a
// full disk. A private folder stands in then, for the engine alone: the programs started for the
// user get the environment kept before.
Status ensure_engine_runtime_dir(std::string_view identifier) {
  const char* set = g_getenv("XDG_RUNTIME_DIR");
  if (set && *set) return {};
  const char* cache = g_get_user_cache_dir();
  // As GLib makes it for this use.
  ::mkdir(cache, 0700);
  auto takes = try_file_in(cache);
  if (takes) return {};
  auto own = make_private_temp_dir(std::string(identifier) + "-");
  if (!own) {
    return fail("no folder for the web engine's sockets: " + std::string(cache) + " cannot take a file (" +
                takes.error() + "), nor the temporary folder (" + own.error() + ")");
  }
  g_setenv("XDG_RUNTIME_DIR", own->c_str(), TRUE);
  return {};
}

// Runs `source` at document start in every frame of the front end's host, and nowhere else.
// The engine's URL patterns leave the port out: a script that must know the whole origin checks it.
void add_frontend_script(WebKitUserContentManager* content, const Url& frontend, const char* source) {
  const std::string host_pattern = frontend.scheme + "://" + frontend.host + "/*";
  const char* allow[] = {host_pattern.c_str(), nullptr};
  g_autoptr(WebKitUserScript)
      script = webkit_user_script_new(source, WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
  webkit_user_content_manager_add_script(content, script);
}

// The window is titled as its page is, and `fallback` while the page has no title.
void follow_page_title(GtkWindow* window, WebKitWebView* view, const std::string& fallback) {
  g_object_set_data_full(G_OBJECT(window), TITLE_KEY, g_strdup(fallback.c_str()), g_free);
  g_signal_connect_object(view, "notify::title", G_CALLBACK(+[](WebKitWebView* view, GParamSpec*, gpointer window) {
                            const char* title = webkit_web_view_get_title(view);
                            if (!title || !*title)
                              title = static_cast<const char*>(g_object_get_data(G_OBJECT(window), TITLE_KEY));
                            gtk_window_set_title(GTK_WINDOW(window), title);
                          }),
                          window, GConnectFlags{});
}

}  // namespace

GtkBackend::GtkBackend() = default;
GtkBackend::~GtkBackend() { release_platform(); }

// WebKit's objects may be let go of only on the loop thread; the backend itself is often let
// go of last by a thread of the app's (the main-window thread, a login watcher).
void GtkBackend::release_platform() {
  // Nothing GTK or WebKit still holds may call back into parts that are going.
  const gpointer parts[] = {this, loads_.get(), popups_.get(), closing_.get(), permissions_.get()};
  for (auto& [label, e] : windows_.all)
    for (gpointer part : parts) {
      if (!part) continue;
      g_signal_handlers_disconnect_by_data(e.window, part);
      g_signal_handlers_disconnect_by_data(e.view, part);
    }
  popups_.reset();
  loads_.reset();
  tray_.reset();
  permissions_.reset();
  downloads_.reset();
  closing_.reset();
  bridge_.reset();
  drops_.reset();
  if (app_) g_signal_handlers_disconnect_by_data(app_.get(), this);
  if (looping == this) looping = nullptr;
  pending_builds_.clear();
  prewarm_.reset();
  settings_.reset();
  content_.reset();
  popup_content_.reset();
  session_.reset();
  app_.reset();
}

Status GtkBackend::prepare(const Config& config) {
  // What follows is set for the engine alone; the programs started for the user get this.
  keep_start_environment();
  software_only_ = software_rendering_only();
  // Before GTK picks its renderer; a renderer chosen in the environment stays. GDK would also
  // make a GL context on the CPU when it opens the display, in the app and in every web process
  // (which inherit the flag), for renderers that do not use it: 3 to 5 MB each. WebKit opens a
  // GL display of its own where it needs one. With no GPU buffers to share, WebKit's DMA-BUF
  // renderer would only make the app another such context (3 MB) to find that out, and WebKit
  // would load the GL driver into the app (20 MB) only to ask it for the render node that the
  // web processes should use, where there is none.
  if (software_only_) {
    g_setenv("GSK_RENDERER", "cairo", FALSE);
    add_gdk_debug_flag("gl-disable");
    g_setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", FALSE);
    g_setenv("WEBKIT_WEB_RENDER_DEVICE_FILE", NO_RENDER_NODE, FALSE);
  }
  // Before anything of GLib's asks for the runtime folder: it keeps the first answer.
  if (auto st = ensure_engine_runtime_dir(config.identifier); !st) return st;
  if (!gtk_init_check()) return fail("failed to initialise GTK: cannot open the display");
  // WebKit's overlay scrollbars keep redrawing a page that does nothing (a fifth of a core for
  // seconds after every load or pointer move); classic scrollbars stay still.
  g_object_set(gtk_settings_get_default(), "gtk-overlay-scrolling", FALSE, nullptr);
  identifier_ = config.identifier;
  product_name_ = config.product_name;
  frontend_url_ = config.frontend_url;
  default_icon_ = config.default_icon;
  const host::FrontEnd front_end(frontend_url_);
  drops_ = std::make_unique<FileDrops>(front_end);
  bridge_ = std::make_unique<Bridge>(windows_, hooks_, *drops_);
  loads_ = std::make_unique<PageLoads>(windows_, hooks_, front_end, *this, product_name_);
  closing_ = std::make_unique<Closing>(windows_, front_end, product_name_, *this);
  permissions_ = std::make_unique<PermissionAsker>(windows_, front_end, product_name_);
  loop_.set_loop_thread();

  // Xlib ends the process with exit(1) when the X server goes away, and with it would go the
  // Exit that ends the server.
  looping = this;
  on_display_lost(gdk_display_get_default(), [] {
    if (looping) looping->end_without_display();
  });

  // One instance per user and session bus, as desktop apps are: a second launch asks the first
  // to show itself (its "activate") and ends, before it starts anything of its own.
  app_.reset(gtk_application_new(identifier_.c_str(), G_APPLICATION_DEFAULT_FLAGS));
  g_signal_connect(app_.get(), "activate", G_CALLBACK(on_activate), this);
  return {};
}

// Run once the server's runtime is unpacked: the cookie store starts WebKit's network process,
// which would otherwise compete with tar for the CPU.
void GtkBackend::prepare_web() {
  // One store for the whole app, so that a site's sign-in outlasts the run; it holds the sites'
  // live sessions. WebKit's processes, started from here on, create its databases with the
  // umask's mode; a store of an earlier version may be wider.
  keep_new_files_private();
  auto data = web_data_dir(identifier_);
  (void)create_private_dirs(data);
  narrow_to_user(data);
  session_.reset(webkit_network_session_new(data.c_str(), (data / "Cache").c_str()));
  // Cookies persist only with explicit storage; without it every sign-in is lost at exit.
  webkit_cookie_manager_set_persistent_storage(webkit_network_session_get_cookie_manager(session_.get()),
                                               (data / "cookies.sqlite").c_str(),
                                               WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  // Only the app's own windows download; a sign-in site's window, or a pop-up of one, may not.
  // A frame of another origin in them downloads once per click or key, as browsers let it.
  downloads_ = std::make_unique<Downloads>(session_.get(), [this](WebKitWebView* view, WebKitURIRequest* request) {
    if (auto refused = loads_->refuse_download(view, request)) return Result<GtkBox*>(fail(*refused));
    return Result<GtkBox*>(windows_.of(view)->box);
  });

  WebKitWebContext* context = webkit_web_context_get_default();
  guard_main_frames(context);
  Bridge::register_scheme(context);
  content_.reset(webkit_user_content_manager_new());
  // Only the app's own pages use the bridge; the sign-in sites' pages and frames never see it.
  // The script checks the whole origin itself.
  add_frontend_script(content_.get(), frontend_url_, bridge_script_for(frontend_url_).c_str());
  permissions_->prepare(context);
  if (!frontend_url_.host.empty()) add_frontend_script(content_.get(), frontend_url_, host::NOTIFICATION_ANSWER);
  popup_content_.reset(webkit_user_content_manager_new());

  settings_.reset(webkit_settings_new());
#ifdef TESSEL_DEVTOOLS
  webkit_settings_set_enable_developer_extras(settings_.get(), TRUE);
#endif
  if (software_only_)
    webkit_settings_set_hardware_acceleration_policy(settings_.get(), WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  popups_ = std::make_unique<Popups>(
      windows_, hooks_, *loads_,
      [this](const Window& window, WebKitWebView* view, const std::string& title, Size size) -> WindowEntry& {
        return add_window(window, view, title, size, host::WindowKind::SignInPopup);
      },
      popup_content_.get(), settings_.get());
  forget_frontend_data();
}

// The web processes load the backend's guard of app pages' main frames (web_process/), told the
// front end's origin. Without it the pages still never show another site in an app window, but
// the request of a main frame leaving the front end would go out first.
void GtkBackend::guard_main_frames(WebKitWebContext* context) {
  auto exe = executable_path();
  if (!exe) return;
  const auto dir = (exe->parent_path() / ".." / WEB_PROCESS_PLUGINS).lexically_normal();
  webkit_web_context_set_web_process_extensions_directory(context, dir.c_str());
  const std::string origin = host::FrontEnd(frontend_url_).origin();
  webkit_web_context_set_web_process_extensions_initialization_user_data(context, g_variant_new_string(origin.c_str()));
}

// Service workers and cached responses of the front-end origin would otherwise answer for it in
// the next run: whatever served them (another program on the port, an older server) would be
// shown again in place of the server that runs now. Cookies and local storage stay, and so does
// every other site's data. Windows asked for meanwhile are built once this is done.
void GtkBackend::forget_frontend_data() {
  constexpr auto types = static_cast<WebKitWebsiteDataTypes>(WEBKIT_WEBSITE_DATA_SERVICE_WORKER_REGISTRATIONS |
                                                             WEBKIT_WEBSITE_DATA_DISK_CACHE);
  forgetting_ = true;
  webkit_website_data_manager_fetch(
      webkit_network_session_get_website_data_manager(session_.get()), types, nullptr,
      [](GObject* source, GAsyncResult* result, gpointer data) {
        auto* self = static_cast<GtkBackend*>(data);
        auto* manager = WEBKIT_WEBSITE_DATA_MANAGER(source);
        g_autolist(WebKitWebsiteData) all = webkit_website_data_manager_fetch_finish(manager, result, nullptr);
        g_autoptr(GList) ours = nullptr;  // borrowed from `all`
        for (GList* l = all; l; l = l->next)
          if (self->frontend_url_.host == webkit_website_data_get_name(static_cast<WebKitWebsiteData*>(l->data)))
            ours = g_list_prepend(ours, l->data);
        if (ours) {
          webkit_website_data_manager_remove(
              manager, types, ours, nullptr,
              [](GObject* source, GAsyncResult* result, gpointer data) {
                webkit_website_data_manager_remove_finish(WEBKIT_WEBSITE_DATA_MANAGER(source), result, nullptr);
                static_cast<GtkBackend*>(data)->build_pending();
              },
              self);
        } else {
          self->build_pending();
        }
      },
      this);
}

void GtkBackend::build_pending() {
  forgetting_ = false;
  for (auto& build : std::exchange(pending_builds_, {})) build();
}

// The app's own pages share one web process, the hidden view's started early (see on_activate),
// or that of a window already showing them. Any other page, a sign-in site's, gets a process of
// its own, with the same persistent store. Every view shares the one settings object: a view
// related to another must match its settings.
WebKitWebView* GtkBackend::new_view(bool app_pages) {
  WebKitWebView* related = nullptr;
  if (app_pages) {
    related = prewarm_.get();
    for (auto& [label, e] : windows_.all)
      if (!related && e.page.app_window()) related = e.view;
  }
  auto* view =
      related
          ? WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "related-view", related, "user-content-manager",
                                         content_.get(), "settings", settings_.get(), nullptr))
          : WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "network-session", session_.get(),
                                         "user-content-manager", content_.get(), "settings", settings_.get(), nullptr));
  // A main frame that leaves for another site stays in its web process, where the guard sees it.
  // NB: the engine takes this only from a view's settings once the view is made.
  set_feature(settings_.get(), "ProcessSwapOnCrossSiteNavigation", true);
  set_feature(settings_.get(), "ProcessSwapOnCrossSiteNavigation", false);
  return view;
}

void GtkBackend::on_activate(GtkApplication*, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  if (self->activated_) {
    const std::string main = self->present_main_window();
    self->hooks_.event({RunEventKind::Reopen, main});
    return;
  }
  self->activated_ = true;
  // No window exists until the main-window thread asks for one; hold the application so an
  // empty window list does not end it before then.
  g_application_hold(G_APPLICATION(self->app_.get()));
  self->holding_ = true;

  if (auto res = bundle_resource_dir(); res) {
    gtk_icon_theme_add_search_path(gtk_icon_theme_get_for_display(gdk_display_get_default()), (*res / "icons").c_str());
    gtk_window_set_default_icon_name(self->identifier_.c_str());
  }

  if (auto st = self->hooks_.ready(); !st) {
    self->setup_error_ = st.error();
    g_application_quit(G_APPLICATION(self->app_.get()));
    return;
  }
  self->prepare_web();
  // The first window's web process starts now, while the main-window thread waits for the
  // server, instead of after it: a hidden view on about:blank, to which the first window's
  // view is related, so that view shares its process and starts with an empty history.
  self->prewarm_ = glib::hold(self->new_view(false));
  webkit_web_view_load_uri(self->prewarm_.get(), "about:blank");
  self->hooks_.event({RunEventKind::Ready, {}});
}

// The window of the app's own pages made first: what another launch of the app brings up.
// Its label, or none when there is no such window yet.
std::string GtkBackend::present_main_window() {
  const WindowEntry* main = nullptr;
  for (const auto& [label, e] : windows_.all)
    if (e.page.app_window() && (!main || e.id < main->id)) main = &e;
  if (!main) return {};
  gtk_window_present(main->window);
  return *windows_.label_of(*main);
}

Status GtkBackend::run(const Config& config, LoopHooks hooks) {
  hooks_ = std::move(hooks);
  loop_.set_loop_thread();
  {
    glib::QuitSignals signals([app = app_.get()] { g_application_quit(G_APPLICATION(app)); });
    // The command line belongs to the program, which ignores it; GLib names the program
    // (its prgname, the windows' class) after the first word.
    std::string program = config.main_binary_name.value_or(config.package.executable_name);
    char* argv[] = {program.data(), nullptr};
    g_application_run(G_APPLICATION(app_.get()), 1, argv);
  }

  loop_.close();
  if (!setup_error_) hooks_.event({RunEventKind::Exit, {}});
  // The hooks refer to the caller's frame, which ends when this returns; whatever GTK still
  // reports while it is torn down goes nowhere.
  hooks_ = {.ready = [] { return Status{}; },
            .event = [](const RunEvent&) {},
            .page_call = [](const Caller&, const std::string&, Json) -> InvokeResult {
              return std::unexpected(glib::LOOP_ENDED);
            },
            .refuse_load = [](std::string_view) -> std::optional<std::string> { return std::nullopt; },
            .page_committed = [](const std::string&, std::string_view) { return false; },
            .add_window = [](const std::string&) -> Result<Window> { return fail(glib::LOOP_ENDED); },
            .open_window = [](std::string_view) {},
            .menu_chosen = [](std::uint32_t) {},
            .tray_clicked = [](const TrayClick&) {},
            .control = [](const std::string&, std::string_view) {},
            .retry_load = [](const std::string&, std::string_view, int) -> std::optional<std::chrono::milliseconds> {
              return std::nullopt;
            }};
  release_platform();
  if (setup_error_) return fail(*setup_error_);
  return {};
}

// The X server is gone, and with it every window: nothing of GTK may be used any more, and
// returning would let Xlib end the process without Exit. So Exit runs here, then the process
// ends as Xlib would have ended it.
void GtkBackend::end_without_display() {
  loop_.close();
  if (!setup_error_) hooks_.event({RunEventKind::Exit, {}});
  std::fflush(stderr);
  ::_exit(1);
}

Result<WindowEntry*> GtkBackend::entry(const Window& window) {
  if (WindowEntry* e = windows_.find(window)) return e;
  return fail("window `" + window.label + "` not found");
}

Status GtkBackend::on_loop(std::function<void()> job) {
  return loop_.call<void>([job = std::move(job)](auto reply) {
    job();
    reply({});
  });
}

Status GtkBackend::build_window(const Window& window, const WindowSpec& window_spec) {
  return loop_.call<void>([this, window, window_spec](auto reply) {
    if (forgetting_)
      return pending_builds_.push_back([this, window, window_spec, reply] {
        reply(build_on_loop(window, window_spec));
      });
    reply(build_on_loop(window, window_spec));
  });
}

// A window of the shell around `view`, registered under `label`; the caller shows it.
WindowEntry& GtkBackend::add_window(const Window& w, WebKitWebView* view, const std::string& title, Size size,
                                    host::WindowKind kind) {
  loads_->watch(view);
  popups_->watch(view);
  permissions_->watch(view);
  GtkWidget* window = gtk_application_window_new(app_.get());
  gtk_window_set_title(GTK_WINDOW(window), title.c_str());
  gtk_window_set_default_size(GTK_WINDOW(window), size.width, size.height);
  GtkWidget* box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  gtk_widget_set_vexpand(GTK_WIDGET(view), TRUE);
  gtk_box_append(GTK_BOX(box), GTK_WIDGET(view));
  gtk_window_set_child(GTK_WINDOW(window), box);

  g_object_set_data_full(G_OBJECT(window), LABEL_KEY, g_strdup(w.label.c_str()), g_free);
  g_object_set_data(G_OBJECT(window), ID_KEY, GSIZE_TO_POINTER(w.id));
  g_signal_connect(window, "close-request", G_CALLBACK(on_close_request), this);
  g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), this);
  WindowEntry& added =
      windows_.add(w.label, WindowEntry{w.id, GTK_WINDOW(window), view, GTK_BOX(box), host::PageState(kind)});
  closing_->watch(added);
  return added;
}

Status GtkBackend::build_on_loop(const Window& window, const WindowSpec& window_spec) {
  const bool app_pages = window_spec.url.same_origin(frontend_url_);
  auto* view = new_view(app_pages);
  WindowEntry& e = add_window(window, view, window_spec.title, window_spec.inner_size,
                              app_pages ? host::WindowKind::App : host::WindowKind::SignIn);
  if (window_spec.title_from_page) follow_page_title(e.window, view, window_spec.title);
  if (window_spec.min_inner_size)
    gtk_widget_set_size_request(GTK_WIDGET(view), window_spec.min_inner_size->width,
                                window_spec.min_inner_size->height);
  // Sign-in windows keep to the sign-in: no reload, history or find there, and the engine's drops.
  if (app_pages) {
    loads_->count_presses(e.window);
    add_browser_keys(e.window, e.box, view, [this, window] {
      WindowEntry* e = windows_.find(window);
      return e && loads_->reload_ended(*e);
    });
    drops_->take(view);
  }

  if (window_spec.page) show_app_page(e, *window_spec.page);
  else webkit_web_view_load_uri(view, window_spec.url.str().c_str());
  // The first view of the app's pages now holds their process; the placeholder page goes.
  if (app_pages) prewarm_.reset();
  gtk_window_present(e.window);
  if (holding_) {
    // From now on the application ends when its last window is gone.
    holding_ = false;
    g_application_release(G_APPLICATION(app_.get()));
  }
  return {};
}

gboolean GtkBackend::on_close_request(GtkWindow* window, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  std::string label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), LABEL_KEY));
  auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), ID_KEY));
  self->hooks_.event({RunEventKind::WindowCloseRequested, label});
  auto* e = self->windows_.find({label, id});
  return e && self->closing_->ask_to_close(*e);
}

void GtkBackend::on_destroy(GtkWidget* window, gpointer data) {
  auto* self = static_cast<GtkBackend*>(data);
  std::string label = static_cast<const char*>(g_object_get_data(G_OBJECT(window), LABEL_KEY));
  auto id = GPOINTER_TO_SIZE(g_object_get_data(G_OBJECT(window), ID_KEY));
  if (auto* e = self->windows_.find({label, id})) {
    self->drops_->forget(e->view);
    self->windows_.all.erase(label);
  }
  self->hooks_.event({RunEventKind::WindowDestroyed, label});
  // A sign-in window's pop-ups go with it.
  std::vector<GtkWindow*> popups;
  for (auto& [other, e] : self->windows_.all)
    if (e.owner == label) popups.push_back(e.window);
  for (GtkWindow* popup : popups) gtk_window_destroy(popup);
}

Status GtkBackend::close_window(const Window& window) {
  return loop_.call<void>([this, window](auto reply) {
    auto e = entry(window);
    if (e) gtk_window_close((*e)->window);
    reply(e ? Status{} : fail(e.error()));
  });
}

Status GtkBackend::destroy_window(const Window& window) {
  return loop_.call<void>([this, window](auto reply) {
    auto e = entry(window);
    if (e) gtk_window_destroy((*e)->window);
    reply(e ? Status{} : fail(e.error()));
  });
}

Result<std::vector<CookieRecord>> GtkBackend::cookies(const Window& window, const Url& url) {
  return loop_.call<std::vector<CookieRecord>>([this, window, uri = url.str()](auto reply) {
    if (auto e = entry(window); !e) return reply(fail(e.error()));
    query_cookies(webkit_network_session_get_cookie_manager(session_.get()), uri, std::move(reply));
  });
}

void GtkBackend::run_script(const Window& window, const std::string& script) {
  if (auto* e = windows_.find(window))
    webkit_web_view_evaluate_javascript(e->view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// With no base address the page commits as about:blank, with an origin that is no one's.
void GtkBackend::show_app_page(WindowEntry& e, const std::string& html) {
  e.page.app_page_started = true;
  webkit_web_view_load_html(e.view, html.c_str(), nullptr);
}

Status GtkBackend::show_page(const Window& window, const std::string& html) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  show_app_page(**e, html);
  return {};
}

Status GtkBackend::load_url(const Window& window, const Url& url) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  (*e)->page.app_page_started = false;
  (*e)->page.app_load = url.str();
  webkit_web_view_load_uri((*e)->view, url.str().c_str());
  return {};
}

Result<std::filesystem::path> GtkBackend::resource_dir() { return bundle_resource_dir(); }

Result<WindowFacts> GtkBackend::window_facts(const Window& window) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  return facts_of((*e)->window, (*e)->view);
}

std::vector<Monitor> GtkBackend::monitors() { return all_monitors(); }
std::optional<Monitor> GtkBackend::primary_monitor() { return gtk::primary_monitor(); }
std::optional<Position> GtkBackend::cursor_position() { return pointer_position(); }
Theme GtkBackend::theme() { return desktop_theme(); }
Result<Image> GtkBackend::decode_image(std::span<const std::uint8_t> bytes) { return read_image(bytes); }

Status GtkBackend::toggle_maximize(const Window& window) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  toggle_maximized((*e)->window);
  return {};
}

Status GtkBackend::toggle_devtools(const Window& window) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  return toggle_inspector((*e)->view);
}

void GtkBackend::menu_chosen(std::uint32_t id, const std::string& action, WebKitWebView* view) {
  if (action == "quit") return closing_->quit();
  if (edit(action, view)) return;
  // After GTK has finished with the menu: what the pages do next may rebuild it.
  glib::when_idle(G_PRIORITY_DEFAULT_IDLE, [life = life_.weak(), id] {
    if (GtkBackend* self = Lifeline<GtkBackend>::get(life)) self->hooks_.menu_chosen(id);
  });
}

Status GtkBackend::set_window_menu(const Window& window, const std::optional<MenuModel>& menu) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  return set_menu_bar(**e, window, menu, [this](std::uint32_t id, const std::string& action, WebKitWebView* view) {
    menu_chosen(id, action, view);
  });
}

Status GtkBackend::popup_menu(const Window& window, const MenuModel& menu, std::optional<Position> at) {
  auto e = entry(window);
  if (!e) return fail(e.error());
  if (!at) {
    // Where the pointer is, when the page names no place.
    auto facts = facts_of((*e)->window, (*e)->view);
    auto pointer = pointer_position();
    at = Position{};
    if (facts.inner_position && pointer)
      at = Position{pointer->x - facts.inner_position->x, pointer->y - facts.inner_position->y};
  }
  return show_popup_menu(**e, window, menu, *at,
                         [this](std::uint32_t id, const std::string& action, WebKitWebView* view) {
                           menu_chosen(id, action, view);
                         });
}

Status GtkBackend::show_tray(const TrayIcon& icon) {
  if (!tray_) {
    tray_ = std::make_unique<glib::Tray>(
        default_icon_,
        glib::Tray::Told{[this](std::uint32_t id, const std::string& action) { menu_chosen(id, action, nullptr); },
                         [this](const TrayClick& click) { hooks_.tray_clicked(click); }});
  }
  return tray_->show(icon);
}

void GtkBackend::remove_tray(const std::string& id) {
  if (tray_) tray_->remove(id);
}

void GtkBackend::open_outside(const std::string& uri) { gtk::open_outside(uri.c_str()); }
bool GtkBackend::ask_page_to_leave(const Window& window) { return closing_->ask_page_to_leave(window); }
void GtkBackend::quit() { g_application_quit(G_APPLICATION(app_.get())); }

}  // namespace gtk
}  // namespace tessel
