# Sourced by the benchmarks that drive the app through the end-to-end tests' harness, from the
# repository's root with their arguments: installs and builds, gives a display and a session bus
# (with_bus), and exports the bundle the harness starts (build/'s, or --bundle PATH). The other
# arguments are left in `args`.
scripts/setup.sh
scripts/build.sh >/dev/null
source scripts/display.sh
bundle="$PWD/build/Carrowby Tessel.app"
args=()
while [ $# -gt 0 ]; do
  case "$1" in
    --bundle) bundle=$(realpath "$2"); shift 2 ;;
    *) args+=("$1"); shift ;;
  esac
done
export TESSEL_BUNDLE="$bundle" TESSEL_SOURCE_DIR="$PWD"
