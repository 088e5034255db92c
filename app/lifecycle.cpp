#include "app/lifecycle.hpp"

#include <pthread.h>

#include <cstdio>
#include <cstdlib>
#include <optional>

#include "app/commands.hpp"
#include "app/config.hpp"
#include "app/instance_lock.hpp"
#include "product/paths.hpp"
#include "server/main_window.hpp"
#include "server/port_check.hpp"
#include "server/process.hpp"
#include "server/watch.hpp"
#include "shell/modules/modules.hpp"
#include "shell/os/os.hpp"

namespace tessel {
namespace {

constexpr std::size_t CONFIG_STACK = 8 * 1024 * 1024;

[[noreturn]] void fatal(const std::string& message, int status = 1) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::exit(status);
}

// The configuration is built on a thread of its own with a generous stack: the record is
// large, and building it must not depend on how much stack the main thread has left.
Config config_on_own_thread() {
  std::optional<Result<Config>> out;
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, CONFIG_STACK);
  pthread_t thread;
  int rc = pthread_create(
      &thread, &attr,
      [](void* slot) -> void* {
        name_this_thread("gen-config");
        *static_cast<std::optional<Result<Config>>*>(slot) = generate_config();
        return nullptr;
      },
      &out);
  pthread_attr_destroy(&attr);
  if (rc != 0) fatal("unable to create thread with 8MiB stack: " + os_error(rc));
  pthread_join(thread, nullptr);
  if (!*out) fatal("failed to create the generated configuration: " + out->error(), 101);
  return std::move(**out);
}

void server_ended(const AppHandle& app, const ProcessEnd&) {
  app.frontend_gone();
  show_server_stopped(app);
}

// After the server ended, at the user's word: the next one, watched as the first, and "main"
// taken to it. Loop thread, as the first start, so that the server dies with the app.
void restart(const AppHandle& app) {
  if (server_state(app).running) return;
  Status st = restart_server(app);
  if (st) st = watch_server(app, server_ended);
  if (st) st = spawn_main_window_thread(app, real_sleep, {}, true);
  if (st) return;
  std::fprintf(stderr, "%s\n", st.error().c_str());
  if (auto main = app.find_window("main"))
    (void)app.show_page(*main, notice_page(app.config().product_name + " could not start its server", st.error()));
}

Status setup(const AppHandle& app) {
  // The session bus keeps one instance; where there is none, this lock does.
  if (auto lock = hold_instance_lock(data_root()); !lock) return fail(lock.error());
  else app.manage<InstanceLock>(std::move(*lock));
  auto child = start_server(app);
  if (!child) return fail(child.error());
  app.manage<ServerProc>(std::move(*child));
  if (auto st = watch_server(app, server_ended); !st) {
    kill_server_on_exit(app);
    return st;
  }
  if (auto st = spawn_main_window_thread(app); !st) {
    // Start-up ends here; the server must not outlive it.
    kill_server_on_exit(app);
    return st;
  }
  return {};
}

void on_run_event(const AppHandle& app, const RunEvent& event) {
  if (event.kind == RunEventKind::Exit) kill_server_on_exit(app);
  // Launching the app again is how a user tries to get it back.
  if (event.kind == RunEventKind::Reopen) restart(app);
}

}  // namespace

int run_with(std::unique_ptr<Backend> backend) {
  Builder builder;
  // The pages' appData folder is the app's own data root.
  builder.invoke_handler(handle_command).setup(setup).frontend_check(server_port_owner).app_data(data_root);
  builder.on_control([](const AppHandle& app, std::string_view name, const std::string&) {
    if (name == "restart") restart(app);
  });
  builder.install(builtin_modules());
  auto config = config_on_own_thread();
  auto app = builder.build(std::move(config), std::move(backend));
  if (!app) fatal("error while building Carrowby Tessel: " + app.error());
  return app->run(on_run_event);
}

}  // namespace tessel
