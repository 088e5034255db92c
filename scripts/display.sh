# Sourced by run.sh and test.sh: gives the app a display and a session bus when the machine
# has none (a server, CI), and undoes what a bus-less WebKit start leaves behind.

# WebKit's sandbox launcher, run once without a session bus, leaves an empty /.flatpak-info,
# after which WebKit believes it runs inside Flatpak.
if [ -f /.flatpak-info ] && [ ! -s /.flatpak-info ]; then
  echo "display: removing the stray empty /.flatpak-info" >&2
  rm -f /.flatpak-info 2>/dev/null || sudo rm -f /.flatpak-info
fi

if [ -z "${DISPLAY:-}" ]; then
  # Xvfb picks a free display itself and says which: two scripts started at once never share one.
  displayfile=$(mktemp)
  Xvfb -displayfd 3 -screen 0 1400x1000x24 -nolisten tcp 3>"$displayfile" >/dev/null 2>&1 &
  XVFB_PID=$!
  trap 'kill $XVFB_PID 2>/dev/null' EXIT
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  echo "display: no DISPLAY, started Xvfb on $DISPLAY" >&2
fi

# Runs its arguments on a session bus, starting one when there is none.
with_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then "$@"; else dbus-run-session -- "$@"; fi
}
