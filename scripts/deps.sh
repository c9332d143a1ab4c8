#!/bin/sh
# Installs the Debian packages the build, tests, fuzzers, benchmarks and the Debian package need,
# when any is missing.
set -e
# The tests also check the install: the man page (mandoc, man-db) and the units (systemd).
PACKAGES="cmake make g++ pkg-config libgtest-dev libgmock-dev libtelnet-dev libcli11-dev libvterm-dev
  zlib1g-dev mandoc man-db systemd"
# The list formats; the browser renders the exported web page in a test, and Python's csv module
# reads the exported CSV back in another.
PACKAGES="$PACKAGES libcsv-dev nlohmann-json3-dev chromium python3"
# The history beside the list.
PACKAGES="$PACKAGES libsqlite3-dev"
# The benchmarks (make bench) run their measurements from a Python script.
PACKAGES="$PACKAGES python3"
case "$1" in
  fuzz) PACKAGES="$PACKAGES clang" ;;
  docs) PACKAGES="$PACKAGES ansilove" ;;
  package) PACKAGES="$PACKAGES dpkg-dev file lintian" ;;
esac

# Installs those of the packages given that are missing.
install_missing() {
  missing=""
  for p in "$@"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  [ -z "$missing" ] && return 0
  SUDO=""
  [ "$(id -u)" -ne 0 ] && SUDO="sudo"
  echo "installing:$missing"
  $SUDO apt-get update -qq
  # shellcheck disable=SC2086 # the list of packages
  DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
}

# shellcheck disable=SC2086 # the list of packages
install_missing $PACKAGES
# The fuzzers link clang's own runtime, packaged for the clang that is installed.
if [ "$1" = fuzz ]; then
  install_missing "libclang-rt-$(clang -dumpversion | cut -d. -f1)-dev"
fi
