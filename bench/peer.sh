#!/usr/bin/env bash
# The peer: what a user would do without the app. Starts the server from an unpacked runtime
# folder, waits until the port answers (first try at once, then every 250 ms, as the app
# does), then opens Chromium's app window on it with a fresh profile and the flags that keep
# it off the network.
#   bench/peer.sh RUNTIME_DIR PROFILE_DIR
set -u
runtime=$1
profile=$2

cd "$runtime" || exit 1
NODE_ENV=production PORT=3017 HOSTNAME=127.0.0.1 node server.js >/dev/null 2>&1 &

for _ in $(seq 120); do
  (exec 3<>/dev/tcp/127.0.0.1/3017) 2>/dev/null && break
  sleep 0.25
done

# --password-store=basic: no desktop keyring service runs here, and looking for one on the
# session bus would only slow the peer down.
exec chromium --app=http://127.0.0.1:3017/ --user-data-dir="$profile" --window-size=1100,780 \
  --no-sandbox --disable-gpu --disable-quic --no-first-run --disable-background-networking \
  --disable-component-update --disable-sync --no-default-browser-check --password-store=basic \
  >/dev/null 2>&1
