#!/bin/sh
# The layers check on small trees of its own: it passes a tree whose includes run the allowed way,
# and fails one that includes upwards, one with a folder it does not know, one that includes
# upwards inside a header, and one that names compression outside src/telnet.
#
#   sh tests/layers/check_layers_test.sh CHECK_LAYERS_SCRIPT
set -eu
CHECK=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

fail() {
  echo "check_layers_test: $*" >&2
  exit 1
}

# A tree of src folders, each file given as folder/name and its include lines.
tree() {
  rm -rf "$WORK/src"
  mkdir -p "$WORK/src"
  while [ $# -gt 0 ]; do
    mkdir -p "$WORK/src/$(dirname "$1")"
    printf '%s\n' "$2" >"$WORK/src/$1"
    shift 2
  done
}

tree door/door.cpp '#include "screens/picker.h"' screens/picker.cpp '#include "boards/board_table.h"' \
  boards/list_file.cpp '#include "files/files.h"' files/files.cpp '#include <unistd.h>'
sh "$CHECK" "$WORK/src" >"$WORK/out" || fail "a tree of allowed includes was refused: $(cat "$WORK/out")"

tree door/door.cpp '#include "screens/picker.h"' screens/picker.cpp '#include "door/door.h"'
if sh "$CHECK" "$WORK/src" >"$WORK/out"; then fail "screens including door passed"; fi
grep -q 'src/screens/picker.cpp includes door/' "$WORK/out" || fail "no line names it: $(cat "$WORK/out")"

# Every folder may end the program through src/fatal, which itself includes nothing.
tree files/files.cpp '#include "fatal/fatal.h"' host/host.cpp '#include "fatal/fatal.h"' \
  fatal/fatal.cpp '#include <unistd.h>'
sh "$CHECK" "$WORK/src" >"$WORK/out" || fail "including src/fatal was refused: $(cat "$WORK/out")"
tree fatal/fatal.cpp '#include "files/files.h"'
if sh "$CHECK" "$WORK/src" >"$WORK/out"; then fail "fatal including files passed"; fi

tree boards/board_table.h '  #  include "runtime/session.h"'
if sh "$CHECK" "$WORK/src" >"$WORK/out"; then fail "boards including runtime in a header passed"; fi

# The history and the check know a board by the model, never by a list format.
for folder in history check; do
  tree "$folder/uses.cpp" '#include "lists/formats.h"' model/address.cpp '#include "boards/board_table.h"'
  if sh "$CHECK" "$WORK/src" >"$WORK/out"; then fail "$folder including lists passed"; fi
  tree "$folder/uses.cpp" '#include "model/address.h"'
  sh "$CHECK" "$WORK/src" >"$WORK/out" || fail "$folder including model was refused: $(cat "$WORK/out")"
done

tree gadgets/gadget.cpp '#include "host/host.h"'
if sh "$CHECK" "$WORK/src" >"$WORK/out"; then fail "an unknown folder passed"; fi
grep -q 'src/gadgets' "$WORK/out" || fail "no line names the unknown folder: $(cat "$WORK/out")"
tree telnet/telnet_wire.cpp '// COMPRESS2 is kept out' line/codec.cpp '#include "telnet/telnet_link.h"'
sh "$CHECK" "$WORK/src" >"$WORK/out" || fail "compression named in src/telnet was refused: $(cat "$WORK/out")"

tree telnet/telnet_wire.cpp '// COMPRESS2 is kept out' check/probe.cpp 'if (option == TELNET_TELOPT_COMPRESS2)'
if sh "$CHECK" "$WORK/src" >"$WORK/out"; then fail "compression named outside src/telnet passed"; fi
grep -q 'src/check/probe.cpp names compression' "$WORK/out" || fail "no line names it: $(cat "$WORK/out")"
echo "check_layers_test: ok"
