# The layers of the code, bottom up, each a target with its own sources and its own include root.
# A target's root holds only its own folders, so a file can include a layer below it (whose root
# it gets through the link) but never one above: that header is simply not found.
# Needs TESSEL_SOURCE_DIR, the identity (identity.cmake) and NODE_EXECUTABLE; the GTK backend and
# the executable are the main project's (the fuzz project builds everything but those).

# tessel_include_root(<target> <folder>...): <target>'s include root, holding these source folders.
function(tessel_include_root target)
  set(root ${CMAKE_BINARY_DIR}/include/${target})
  foreach(folder ${ARGN})
    get_filename_component(parent ${root}/${folder} DIRECTORY)
    file(MAKE_DIRECTORY ${parent})
    if(NOT EXISTS ${root}/${folder})
      file(CREATE_LINK ${TESSEL_SOURCE_DIR}/${folder} ${root}/${folder} SYMBOLIC)
    endif()
  endforeach()
  target_include_directories(${target} PUBLIC ${root})
endfunction()

# tessel_layer(<target> FOLDERS <folder>... SOURCES <file>... [DEPENDS <target>...])
function(tessel_layer target)
  cmake_parse_arguments(L "" "" "FOLDERS;SOURCES;DEPENDS" ${ARGN})
  list(TRANSFORM L_SOURCES PREPEND ${TESSEL_SOURCE_DIR}/)
  add_library(${target} STATIC ${L_SOURCES})
  tessel_include_root(${target} ${L_FOLDERS})
  target_link_libraries(${target} PUBLIC ${L_DEPENDS})
endfunction()

set(TESSEL_GENERATED ${CMAKE_BINARY_DIR}/generated)

# base: results, URLs, descriptors, time, cookie records.
tessel_layer(tessel_base FOLDERS shell/base
  SOURCES shell/base/result.cpp shell/base/text.cpp shell/base/url.cpp)

# os: every call that differs between systems; one file per system.
if(CMAKE_SYSTEM_NAME STREQUAL "Linux")
  set(TESSEL_OS_SOURCE shell/os/os_linux.cpp)
else()
  message(FATAL_ERROR "no shell/os file for ${CMAKE_SYSTEM_NAME} yet")
endif()
tessel_layer(tessel_os FOLDERS shell/os
  SOURCES ${TESSEL_OS_SOURCE} shell/os/downloads.cpp shell/os/environment.cpp shell/os/files.cpp
          shell/os/spawn.cpp
  DEPENDS tessel_base)

# core: the app handle, the Backend interface, windows, access, the page protocol, events, each
# page's resources and the module registry. It names no module.
tessel_layer(tessel_shell_core FOLDERS shell/core
  SOURCES shell/core/accelerator.cpp shell/core/access.cpp shell/core/config.cpp shell/core/events.cpp
          shell/core/frontend.cpp shell/core/module.cpp shell/core/page_protocol.cpp shell/core/resources.cpp
          shell/core/shell.cpp
          shell/core/windows.cpp
  DEPENDS tessel_base nlohmann_json::nlohmann_json Threads::Threads)
target_link_libraries(tessel_shell_core PRIVATE simdjson::simdjson)

# modules: the built-in modules, one file each, which the application installs.
tessel_layer(tessel_shell_modules FOLDERS shell/modules
  SOURCES shell/modules/app.cpp shell/modules/event.cpp shell/modules/image.cpp shell/modules/menu.cpp
          shell/modules/menu_model.cpp shell/modules/modules.cpp shell/modules/operation.cpp
          shell/modules/path.cpp shell/modules/path_text.cpp shell/modules/resources.cpp shell/modules/tray.cpp
          shell/modules/webview.cpp shell/modules/window.cpp
  DEPENDS tessel_shell_core tessel_os)
configure_file(${TESSEL_SOURCE_DIR}/cmake/shell_version.hpp.in
               ${TESSEL_GENERATED}/tessel_shell_modules/shell/modules/version.hpp @ONLY)
target_include_directories(tessel_shell_modules PRIVATE ${TESSEL_GENERATED}/tessel_shell_modules)

# host: the rules pages live by, whatever the platform: the bridge's request sequence, where
# pages may go and which windows they open, permissions, download steps, quitting, the browser
# keys, dialogs and drops. Backends report engine facts to it and carry out what it decides.
tessel_layer(tessel_shell_host FOLDERS shell/host
  SOURCES shell/host/bridge_request.cpp shell/host/browser_keys.cpp shell/host/dialogs.cpp shell/host/downloads.cpp
          shell/host/drops.cpp shell/host/front_end.cpp shell/host/navigation.cpp shell/host/page_end.cpp shell/host/page_state.cpp
          shell/host/permissions.cpp shell/host/quit.cpp
  DEPENDS tessel_shell_core tessel_os)

# product: the app's identity and its data root, which server/ and login/ share.
tessel_layer(tessel_product FOLDERS product
  SOURCES product/paths.cpp
  DEPENDS tessel_os)
configure_file(${TESSEL_SOURCE_DIR}/cmake/identity.hpp.in ${TESSEL_GENERATED}/tessel_product/product/identity.hpp @ONLY)
target_include_directories(tessel_product PUBLIC ${TESSEL_GENERATED}/tessel_product)

tessel_layer(tessel_server FOLDERS server
  SOURCES server/main_window.cpp server/output_tail.cpp server/port_check.cpp server/process.cpp
          server/provision.cpp server/status_pages.cpp server/watch.cpp
  DEPENDS tessel_product tessel_shell_core tessel_os)

tessel_layer(tessel_login FOLDERS login
  SOURCES login/clear.cpp login/netscape.cpp login/open_login.cpp login/sites.cpp login/watcher.cpp
  DEPENDS tessel_product tessel_shell_core tessel_os)

# The application itself: start-up and shut-down, the lock that keeps it to one copy, its
# configuration and access rules, its commands. Everything but the entry point, which picks the
# backend.
set(ICON_RGBA_INC ${TESSEL_GENERATED}/tessel_app/app/icon_rgba.inc)
add_custom_command(
  OUTPUT ${ICON_RGBA_INC}
  COMMAND ${NODE_EXECUTABLE} ${TESSEL_SOURCE_DIR}/icons/png_to_rgba.js
          ${TESSEL_SOURCE_DIR}/icons/32x32.png ${ICON_RGBA_INC}
  DEPENDS ${TESSEL_SOURCE_DIR}/icons/32x32.png ${TESSEL_SOURCE_DIR}/icons/png_to_rgba.js
  COMMENT "Decoding icons/32x32.png")
tessel_layer(tessel_app FOLDERS app
  SOURCES app/access.cpp app/commands.cpp app/config.cpp app/instance_lock.cpp app/lifecycle.cpp
  DEPENDS tessel_server tessel_login tessel_shell_modules)
target_sources(tessel_app PRIVATE ${ICON_RGBA_INC})
target_include_directories(tessel_app PRIVATE ${TESSEL_GENERATED}/tessel_app)
