# Lays out the application bundle in the build tree, the same on every platform:
#   <product>.app/Contents/{Info.plist, MacOS/{<executable>,node,yt-dlp,ffmpeg,gallery-dl}, Resources/server.tar.gz,
#   PlugIns/web-process/<the GTK backend's part in WebKit's web processes>}
set(BUNDLE_DIR "${CMAKE_BINARY_DIR}/${APP_PRODUCT_NAME}.app")
set(BUNDLE_MACOS "${BUNDLE_DIR}/Contents/MacOS")
set(BUNDLE_RESOURCES "${BUNDLE_DIR}/Contents/Resources")


set(APP_MINIMUM_MACOS "12.0")
configure_file(${CMAKE_SOURCE_DIR}/packaging/Info.plist.in "${BUNDLE_DIR}/Contents/Info.plist" @ONLY)

# node: binaries/node when packaging put one there, else the machine's own (linked, not copied:
# the system only runs it by its path).
if(EXISTS ${CMAKE_SOURCE_DIR}/binaries/node)
  set(BUNDLE_NODE ${CMAKE_SOURCE_DIR}/binaries/node)
else()
  set(BUNDLE_NODE ${NODE_EXECUTABLE})
endif()

file(GLOB_RECURSE EXAMPLE_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/examples/*)
add_custom_command(
  OUTPUT "${BUNDLE_RESOURCES}/server.tar.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_RESOURCES}"
  COMMAND tar -czf "${BUNDLE_RESOURCES}/server.tar.gz" -C ${CMAKE_SOURCE_DIR}/examples .
  DEPENDS ${EXAMPLE_FILES}
  COMMENT "Packing examples/ as server.tar.gz")

add_custom_target(bundle ALL
  DEPENDS "${BUNDLE_RESOURCES}/server.tar.gz"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_MACOS}"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:${APP_EXECUTABLE}> "${BUNDLE_MACOS}/${APP_EXECUTABLE}"
  COMMAND ${CMAKE_COMMAND} -E create_symlink ${BUNDLE_NODE} "${BUNDLE_MACOS}/node"
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/binaries/yt-dlp ${CMAKE_SOURCE_DIR}/binaries/ffmpeg
          ${CMAKE_SOURCE_DIR}/binaries/gallery-dl "${BUNDLE_MACOS}/"
  # The window icon, in the icon-theme layout the GTK backend adds to its search path.
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/icons/32x32.png
          "${BUNDLE_RESOURCES}/icons/hicolor/32x32/apps/${APP_IDENTIFIER}.png"
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/icons/128x128.png
          "${BUNDLE_RESOURCES}/icons/hicolor/128x128/apps/${APP_IDENTIFIER}.png"
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/icons/128x128@2x.png
          "${BUNDLE_RESOURCES}/icons/hicolor/256x256/apps/${APP_IDENTIFIER}.png"
  COMMAND ${CMAKE_COMMAND} -E copy ${CMAKE_SOURCE_DIR}/icons/icon.icns "${BUNDLE_RESOURCES}/icon.icns"
  COMMAND ${CMAKE_COMMAND} -E make_directory "${BUNDLE_DIR}/Contents/PlugIns/web-process"
  COMMAND ${CMAKE_COMMAND} -E copy $<TARGET_FILE:tessel_web_process> "${BUNDLE_DIR}/Contents/PlugIns/web-process/"
  COMMENT "Laying out ${BUNDLE_DIR}")
add_dependencies(bundle ${APP_EXECUTABLE} tessel_web_process)
