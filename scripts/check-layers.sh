#!/bin/sh
# Keeps the arrows between the program's folders running one way: every #include "folder/..." in
# a source file of src/<folder> must name its own folder or one that folder may use.
#
#   sh scripts/check-layers.sh [SRC_DIR]
#
# Exits 1, naming each wrong include, when one crosses the wrong way; a folder of src that the
# table below does not know is wrong too, until it is given a line. Telnet's compression
# (COMPRESS2), which razized never lets start, is known to src/telnet alone: a file elsewhere
# that names it fails too.
set -eu
SRC=${1:-$(dirname "$0")/../src}

# A folder, then the folders it may include beside its own. Every folder may also include
# src/fatal, which ends the program on an impossible state and includes nothing itself.
allowed() {
  case "$1" in
    fatal | files | charset | host | exits | telnet) echo "" ;;
    term) echo "host" ;;
    boards) echo "host files" ;;
    screens) echo "boards term host" ;;
    door) echo "screens boards term host" ;;
    model) echo "boards files charset" ;;
    net) echo "files" ;;
    line) echo "model telnet files net" ;;
    runtime) echo "line door model boards term host files charset exits history net telnet" ;;
    server) echo "runtime files charset exits net" ;;
    lists) echo "model boards files charset exits" ;;
    # The history and the check know a board by the model, never by a list format.
    check) echo "model boards files charset exits telnet history net" ;;
    history) echo "model boards files charset exits" ;;
    app) echo "server runtime line lists check history model door host files charset exits telnet net" ;;
    *) return 1 ;;
  esac
}

status=0
for dir in "$SRC"/*/; do
  folder=$(basename "$dir")
  if ! uses=$(allowed "$folder"); then
    echo "src/$folder: a folder the layers do not know; give it a line in $0"
    status=1
    continue
  fi
  for file in "$dir"*; do
    [ -f "$file" ] || continue
    sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"/]*\)\/.*/\1/p' "$file" | sort -u |
      while read -r target; do
        case " $folder $uses fatal " in
          *" $target "*) ;;
          *) echo "src/$folder/$(basename "$file") includes $target/: $folder may use only: ${uses:-its own folder}"
             exit 1 ;;
        esac
      done || status=1
  done
done
for dir in "$SRC"/*/; do
  [ "$(basename "$dir")" = telnet ] && continue
  for file in $(grep -rli 'compress' "$dir" || true); do
    echo "src/$(basename "$dir")/${file#"$dir"} names compression: only src/telnet may know of it"
    status=1
  done
done
exit $status
