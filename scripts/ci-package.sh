#!/bin/sh
# CI for the Debian package: builds it (make deb), checks its version and file list, runs
# lintian (failing on errors), unpacks it with dpkg -x into a temporary root and checks the
# unpacked install as an installed tree (scripts/check-install.sh: man page, units, version,
# a short --stdio visit).
#
#   sh scripts/ci-package.sh
set -eu
cd "$(dirname "$0")/.."
JOBS=${JOBS:-$(nproc)}

sh scripts/deps.sh package
make deb JOBS="$JOBS"

VERSION=$(sed -n 's/^project(razized VERSION \([0-9][0-9.]*\).*/\1/p' CMakeLists.txt)
DEB=razized_${VERSION}_$(dpkg --print-architecture).deb
[ -f "$DEB" ] || { echo "ci-package: make deb made no $DEB" >&2; exit 1; }

WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

echo "== $DEB"
dpkg-deb --info "$DEB"
[ "$(dpkg-deb --field "$DEB" Version)" = "$VERSION" ] || {
  echo "ci-package: the package's version is not $VERSION" >&2
  exit 1
}

echo "== its file list (dpkg-deb -c)"
dpkg-deb -c "$DEB" >"$WORK/contents"
grep -v -e '^#' -e '^$' packaging/install-files.txt | sort >"$WORK/expected"
awk '$1 !~ /^d/ { print $6 }' "$WORK/contents" | sed -e 's|^\./usr/||' -e 's|^\./||' | sort \
  >"$WORK/listed"
if ! diff -u "$WORK/expected" "$WORK/listed"; then
  echo "ci-package: the package's files differ from packaging/install-files.txt" >&2
  exit 1
fi
if awk '$2 != "root/root"' "$WORK/contents" | grep -q .; then
  echo "ci-package: files not owned by root/root:" >&2
  awk '$2 != "root/root"' "$WORK/contents" >&2
  exit 1
fi

echo "== lintian"
# Every tag is shown; only errors fail the build.
lintian --info --display-info --fail-on error "$DEB"

echo "== the unpacked package (dpkg -x)"
dpkg -x "$DEB" "$WORK/root"
REQUIRE_TOOLS=1 sh scripts/check-install.sh "$WORK/root" /usr
echo "== package CI passed"
