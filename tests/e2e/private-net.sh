#!/usr/bin/env bash
# Runs a command in a network and mount namespace of its own, where the sites' host names lead
# to 127.0.0.1 and a test CA made here is the only one trusted, so a test can serve those sites
# over real HTTPS while nothing reaches, or changes, the machine's own network.
#
#   tests/e2e/private-net.sh COMMAND [ARGS...]
#
# The command gets TESSEL_SITE_CA, TESSEL_SITE_CERT, TESSEL_SITE_KEY (PEM files) and
# TESSEL_SITE_HOSTS (the names, space-separated); its exit status is the wrapper's.
set -euo pipefail

# Every name the fake sites answer for, and the only names that resolve inside.
SITE_HOSTS=(
  facebook.com www.facebook.com
  tiktok.com www.tiktok.com
  instagram.com www.instagram.com
  x.com www.x.com
  accounts.google.com
)

if [ "${1:-}" != --inside ]; then
  if [ "$(id -u)" -ne 0 ]; then
    echo "private-net: must run as root (it makes a network and mount namespace and mounts over" \
      "/etc/hosts and the CA bundle inside it); run the tests as root, as CI does" >&2
    exit 1
  fi
  [ $# -gt 0 ] || { echo "usage: $0 COMMAND [ARGS...]" >&2; exit 2; }
  # Private propagation: the mounts below stay in the namespace.
  exec unshare --net --mount --propagation private -- bash "${BASH_SOURCE[0]}" --inside "$@"
fi
shift

dir=$(mktemp -d /tmp/tessel-site-XXXXXX)
# /tmp is the machine's: the folder must go whatever happens, the mounts go with the namespace.
trap 'rm -rf "$dir"' EXIT

ip link set lo up
# GLib's network monitor takes a namespace with only loopback for one without a network, and
# WebKit then fails every load; a veth pair kept inside, with an address no one routes, is enough.
ip link add tessel-net0 type veth peer name tessel-net1
ip addr add 192.0.2.1/32 dev tessel-net0
ip link set tessel-net0 up
ip link set tessel-net1 up

{
  echo "127.0.0.1 localhost"
  echo "::1 localhost"
  echo "127.0.0.1 ${SITE_HOSTS[*]}"
} >"$dir/hosts"

san=$(printf 'DNS:%s,' "${SITE_HOSTS[@]}")
openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
  -subj "/CN=Tessel test CA" -keyout "$dir/ca.key" -out "$dir/ca.pem" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign" 2>/dev/null
openssl req -new -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -subj "/CN=${SITE_HOSTS[0]}" -keyout "$dir/site.key" -out "$dir/site.csr" 2>/dev/null
cat >"$dir/site.ext" <<EOF
basicConstraints=critical,CA:FALSE
keyUsage=critical,digitalSignature
extendedKeyUsage=serverAuth
subjectAltName=${san}IP:127.0.0.1
EOF
openssl x509 -req -in "$dir/site.csr" -CA "$dir/ca.pem" -CAkey "$dir/ca.key" -CAcreateserial \
  -days 2 -extfile "$dir/site.ext" -out "$dir/site.pem" 2>/dev/null
# They stand in for world-readable files.
chmod 644 "$dir/hosts" "$dir/ca.pem"

mount --bind "$dir/hosts" /etc/hosts
mount --bind "$dir/ca.pem" /etc/ssl/certs/ca-certificates.crt

export TESSEL_SITE_CA=$dir/ca.pem TESSEL_SITE_CERT=$dir/site.pem TESSEL_SITE_KEY=$dir/site.key
export TESSEL_SITE_HOSTS="${SITE_HOSTS[*]}"

# A bus from outside may be on an abstract socket, which belongs to the other network namespace.
unset DBUS_SESSION_BUS_ADDRESS
status=0
dbus-run-session -- "$@" || status=$?
exit "$status"
