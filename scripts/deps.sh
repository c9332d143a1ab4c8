#!/bin/sh
# Installs the Debian packages the build, tests, fuzzers and benchmarks need, when any is missing.
set -e
PACKAGES="cmake make g++ pkg-config libgtest-dev libgmock-dev libtelnet-dev libcli11-dev libvterm-dev zlib1g-dev"
case "$1" in
  fuzz) PACKAGES="$PACKAGES clang libclang-rt-14-dev" ;;
  docs) PACKAGES="$PACKAGES ansilove" ;;
esac
missing=""
for p in $PACKAGES; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
done
[ -z "$missing" ] && exit 0
SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
echo "installing:$missing"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq $missing
