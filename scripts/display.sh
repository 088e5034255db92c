# Sourced by run.sh and test.sh: gives the app a display and a session bus when the machine
# has none (a server, CI), and undoes what a bus-less WebKit start leaves behind.

# WebKit's sandbox launcher, run once without a session bus, leaves an empty /.flatpak-info,
# after which WebKit believes it runs inside Flatpak.
if [ -f /.flatpak-info ] && [ ! -s /.flatpak-info ]; then
  echo "display: removing the stray empty /.flatpak-info" >&2
  rm -f /.flatpak-info 2>/dev/null || sudo rm -f /.flatpak-info
fi

if [ -z "${DISPLAY:-}" ]; then
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || break
  done
  Xvfb ":$n" -screen 0 1400x1000x24 -nolisten tcp >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null' EXIT
  export DISPLAY=":$n"
  for _ in $(seq 50); do [ -e "/tmp/.X11-unix/X$n" ] && break; sleep 0.1; done
  echo "display: no DISPLAY, started Xvfb on $DISPLAY" >&2
fi

# Runs its arguments on a session bus, starting one when there is none.
with_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then "$@"; else dbus-run-session -- "$@"; fi
}
