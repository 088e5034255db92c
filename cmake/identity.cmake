# The app's identity, written once: the configuration, the paths, the shell's program name and
# the bundle take it from here. Included before project(), so the version is set here too.
set(APP_PRODUCT_NAME "Carrowby Tessel")
set(APP_IDENTIFIER "com.carrowby.tessel")
set(APP_VERSION "0.1.0")
# The executable takes the package's name: there is no separate name for it.
set(APP_EXECUTABLE "lumora")
