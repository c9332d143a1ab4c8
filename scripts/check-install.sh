#!/bin/sh
# Checks an installed razized: exactly the files of packaging/install-files.txt, a man page
# that mandoc finds clean and man renders, systemd units that systemd-analyze verifies, a
# changelog for this version, and a program that prints this version and serves a short visit.
#
#   sh scripts/check-install.sh ROOT PREFIX       a tree installed under ROOT (DESTDIR, dpkg -x)
#   sh scripts/check-install.sh --install BUILD   installs the build BUILD into a temporary
#                                                 DESTDIR first, with its configured prefix
#
# Exits 0 when everything holds and 1 at the first thing that does not. When mandoc, man or
# systemd-analyze is missing it exits 77 (a skipped test) unless REQUIRE_TOOLS=1.
set -eu
cd "$(dirname "$0")/.."
SOURCE=$(pwd)

fail() {
  echo "check-install: $*" >&2
  exit 1
}

WORK=$(mktemp -d)
DOOR=
trap '[ -z "$DOOR" ] || kill "$DOOR" 2>/dev/null; rm -rf "$WORK"' EXIT

if [ "$1" = --install ]; then
  BUILD=$2
  PREFIX=$(sed -n 's/^CMAKE_INSTALL_PREFIX:PATH=//p' "$BUILD/CMakeCache.txt")
  ROOT=$WORK/root
  DESTDIR=$ROOT cmake --install "$BUILD" >/dev/null || fail "cmake --install $BUILD failed"
else
  ROOT=$1
  PREFIX=$2
fi
TREE=$ROOT$PREFIX
[ -d "$TREE" ] || fail "nothing installed in $TREE"

for tool in mandoc man systemd-analyze; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    [ "${REQUIRE_TOOLS:-0}" = 1 ] && fail "$tool is missing (sh scripts/deps.sh installs it)"
    echo "check-install: $tool is missing; skipped (sh scripts/deps.sh installs it)"
    exit 77
  fi
done

VERSION=$(sed -n 's/^project(razized VERSION \([0-9][0-9.]*\).*/\1/p' "$SOURCE/CMakeLists.txt")
[ -n "$VERSION" ] || fail "no project version in CMakeLists.txt"

echo "== the installed files ($TREE)"
grep -v -e '^#' -e '^$' "$SOURCE/packaging/install-files.txt" | sort >"$WORK/expected"
# The configuration directory of the /usr prefix is /etc.
{
  (cd "$TREE" && find . ! -type d | sed 's|^\./||')
  [ "$PREFIX" != /usr ] || [ ! -d "$ROOT/etc" ] || (cd "$ROOT" && find etc ! -type d)
} | sort >"$WORK/installed"
if ! diff -u "$WORK/expected" "$WORK/installed" >"$WORK/diff"; then
  cat "$WORK/diff" >&2
  fail "the installed files differ from packaging/install-files.txt (- missing, + not listed)"
fi
[ -x "$TREE/bin/razized" ] || fail "bin/razized is not executable"

echo "== the man page"
PAGE=$TREE/share/man/man1/razized.1.gz
# A cross-reference to a page this machine lacks (telnet(1), say) is no fault of the page.
mandoc -T lint -W style "$PAGE" 2>&1 |
  grep -v -e 'referenced manual not found' -e 'outdated mandoc.db' >"$WORK/lint" || true
if [ -s "$WORK/lint" ]; then
  cat "$WORK/lint" >&2
  fail "mandoc -T lint finds faults in the man page"
fi
MANWIDTH=80 man -P cat -l "$PAGE" >"$WORK/man.txt" 2>"$WORK/man.err" || fail "man -l failed"
if [ -s "$WORK/man.err" ]; then
  cat "$WORK/man.err" >&2
  fail "man -l complains about the page"
fi
for heading in SYNOPSIS "EXIT STATUS" EXAMPLES; do
  grep -q "^$heading" "$WORK/man.txt" || fail "man -l shows no $heading"
done

echo "== the systemd units"
# Verified in a copy that runs the installed program, wherever the tree is; the man page
# the units name is looked up in the tree.
mkdir "$WORK/units"
for unit in razized.service razized.socket razized@.service; do
  sed "s|=$PREFIX/bin/razized|=$TREE/bin/razized|" "$TREE/lib/systemd/system/$unit" \
    >"$WORK/units/$unit"
done
grep -q "^ExecStart=$TREE/bin/razized " "$WORK/units/razized.service" ||
  fail "razized.service does not start $PREFIX/bin/razized"
MANPATH=$TREE/share/man systemd-analyze verify "$WORK"/units/* >"$WORK/verify" 2>&1 || {
  cat "$WORK/verify" >&2
  fail "systemd-analyze verify fails"
}
if [ -s "$WORK/verify" ]; then
  cat "$WORK/verify" >&2
  fail "systemd-analyze verify warns"
fi

echo "== the changelog"
TOP=$(gzip -dc "$TREE/share/doc/razized/changelog.gz" | head -n 1)
case "$TOP" in
  "razized ($VERSION) "*) ;;
  *) fail "the changelog's latest entry is \"$TOP\", not version $VERSION" ;;
esac

echo "== the program"
PRINTED=$("$TREE/bin/razized" --version)
case "$PRINTED" in
  "razized $VERSION" | "razized $VERSION (git "*")") ;;
  *) fail "--version says \"$PRINTED\", not version $VERSION" ;;
esac
[ "$("$TREE/bin/razized" version)" = "$PRINTED" ] || fail "razized version differs from --version"

# A caller on standard input and output: the door draws its menu, Enter leaves it, the
# credits are drawn and the door exits 0.
VISIT=$WORK/visit
mkdir "$VISIT"
cp "$TREE/share/doc/razized/examples/RAZIZED.DAT" "$VISIT/"
mkfifo "$VISIT/keys"
timeout 60 "$TREE/bin/razized" --stdio --data "$VISIT" --log "$VISIT/log" \
  <"$VISIT/keys" >"$VISIT/screen" &
DOOR=$!
exec 3>"$VISIT/keys"
waited=0
until grep -q -a 'C0NTiNU' "$VISIT/screen"; do
  waited=$((waited + 1))
  [ "$waited" -le 300 ] || fail "the door drew no menu within 30 s: $(cat "$VISIT/log")"
  sleep 0.1
done
printf '\r' >&3
code=0
wait "$DOOR" || code=$?
DOOR=
exec 3>&-
[ "$code" -eq 0 ] || fail "the visit ended with exit code $code: $(cat "$VISIT/log")"
grep -q -a 'KAT4L0GiX by !QUiLLFOX!' "$VISIT/screen" || fail "the visit drew no credits"
grep -q "start: standard input and output, CP437, $PRINTED" "$VISIT/log" ||
  fail "the log's start line does not name $PRINTED: $(cat "$VISIT/log")"

echo "== the install in $TREE holds"
