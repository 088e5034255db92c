# Sourced by run.sh and test.sh: gives the app a display, a session bus and a runtime folder
# when the machine has none (a server, CI), and undoes what a bus-less WebKit start leaves behind.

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
  for _ in $(seq 100); do [ -s "$displayfile" ] && break; sleep 0.1; done
  export DISPLAY=":$(head -n1 "$displayfile")"
  rm -f "$displayfile"
  echo "display: no DISPLAY, started Xvfb on $DISPLAY" >&2
fi

# A login session has its own runtime folder. Without one, WebKit puts its sockets under HOME,
# and a HOME that is not valid UTF-8 then breaks its sandbox's start.
if [ -z "${XDG_RUNTIME_DIR:-}" ]; then
  export XDG_RUNTIME_DIR=$(mktemp -d)   # 0700, as the session's would be
  DISPLAY_RUNTIME_DIR=$XDG_RUNTIME_DIR
fi

trap 'kill ${XVFB_PID:-} 2>/dev/null; rm -rf ${DISPLAY_RUNTIME_DIR:+"$DISPLAY_RUNTIME_DIR"}' EXIT

# Runs its arguments on a session bus, starting one when there is none.
with_bus() {
  if [ -n "${DBUS_SESSION_BUS_ADDRESS:-}" ]; then "$@"; else dbus-run-session -- "$@"; fi
}
