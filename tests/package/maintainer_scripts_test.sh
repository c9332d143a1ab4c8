#!/bin/sh
# The Debian package's maintainer scripts, run with stand-ins for every command they call:
# what a fresh install, an upgrade, a removal and a purge ask of the system, case by case.
#
#   sh maintainer_scripts_test.sh packaging/debian
#
# A stand-in records its command line and exits with the status in the file
# status/<name>.<first argument that is not an option>, 0 without one, so that a case can say
# "the user is missing" or "the unit was enabled". Only the stand-ins are on PATH: a command
# the scripts call without one fails the case.
set -eu
SCRIPTS=$1
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT

# Whether systemd runs here: the scripts then also reload it, restart and stop services.
if [ -d /run/systemd/system ]; then RUNNING=1; else RUNNING=0; fi

make_stubs() {
  rm -rf "$WORK/bin"
  mkdir "$WORK/bin"
  for name in "$@"; do
    cat >"$WORK/bin/$name" <<EOF
#!/bin/sh
echo "$name \$*" >>"$WORK/calls"
for a in "\$@"; do case \$a in -*) ;; *) key=\$a; break ;; esac; done
file="$WORK/status/$name.\$key"
if [ -f "\$file" ]; then read -r code <"\$file"; exit "\$code"; fi
exit 0
EOF
    chmod +x "$WORK/bin/$name"
  done
}

# status NAME.KEY=CODE ... : what the stand-ins answer in the next case.
status() {
  rm -rf "$WORK/status"
  mkdir "$WORK/status"
  for pair in "$@"; do echo "${pair#*=}" >"$WORK/status/${pair%%=*}"; done
}

ALL="systemd-sysusers systemd-tmpfiles install adduser getent deb-systemd-helper deb-systemd-invoke systemctl"
failures=0

# check NAME SCRIPT ARGS... : runs the script with the stand-ins and compares the calls with
# the file "$WORK/expected".
check() {
  name=$1
  script=$2
  shift 2
  : >"$WORK/calls"
  if ! env -i PATH="$WORK/bin" /bin/sh "$SCRIPTS/$script" "$@" 2>"$WORK/errors"; then
    echo "FAIL $name: $script $* failed: $(cat "$WORK/errors")"
    failures=$((failures + 1))
    return
  fi
  if ! diff -u "$WORK/expected" "$WORK/calls" >"$WORK/diff"; then
    echo "FAIL $name: $script $* called (- expected, + called):"
    cat "$WORK/diff"
    failures=$((failures + 1))
    return
  fi
  echo "ok   $name"
}

expect() {
  : >"$WORK/expected"
  for line in "$@"; do printf '%s\n' "$line" >>"$WORK/expected"; done
}
when_running() { [ "$RUNNING" = 0 ] || printf '%s\n' "$@" >>"$WORK/expected"; }
# The directories postinst makes unless they exist (the stand-in for systemd-tmpfiles makes
# none).
made_dirs() {
  for dir in /var/lib/razized /var/log/razized; do
    [ -d "$dir" ] || echo "install -d -o razized -g razized -m 0750 $dir" >>"$WORK/expected"
  done
}

make_stubs $ALL

status deb-systemd-helper.debian-installed=1
expect "systemd-sysusers razized.conf" "systemd-tmpfiles --create razized.conf"
made_dirs
printf '%s\n' "deb-systemd-helper debian-installed razized.service" \
  "deb-systemd-helper update-state razized.service" \
  "deb-systemd-helper debian-installed razized.socket" \
  "deb-systemd-helper update-state razized.socket" >>"$WORK/expected"
when_running "systemctl --system daemon-reload"
check "a fresh install creates the user and its directories, and enables and starts nothing" \
  postinst configure

status
expect "systemd-sysusers razized.conf" "systemd-tmpfiles --create razized.conf"
made_dirs
printf '%s\n' "deb-systemd-helper debian-installed razized.service" \
  "deb-systemd-helper --quiet was-enabled razized.service" \
  "deb-systemd-helper enable razized.service" \
  "deb-systemd-helper update-state razized.service" \
  "deb-systemd-helper debian-installed razized.socket" \
  "deb-systemd-helper --quiet was-enabled razized.socket" \
  "deb-systemd-helper enable razized.socket" \
  "deb-systemd-helper update-state razized.socket" >>"$WORK/expected"
when_running "systemctl --system daemon-reload" "deb-systemd-invoke try-restart razized.service"
check "an upgrade keeps the units the sysop enabled and restarts a running server" \
  postinst configure 0.0.9

status deb-systemd-helper.was-enabled=1
expect "systemd-sysusers razized.conf" "systemd-tmpfiles --create razized.conf"
made_dirs
printf '%s\n' "deb-systemd-helper debian-installed razized.service" \
  "deb-systemd-helper --quiet was-enabled razized.service" \
  "deb-systemd-helper update-state razized.service" \
  "deb-systemd-helper debian-installed razized.socket" \
  "deb-systemd-helper --quiet was-enabled razized.socket" \
  "deb-systemd-helper update-state razized.socket" >>"$WORK/expected"
when_running "systemctl --system daemon-reload" "deb-systemd-invoke try-restart razized.service"
check "an upgrade leaves disabled units disabled" postinst configure 0.0.9

make_stubs install adduser getent deb-systemd-helper deb-systemd-invoke systemctl
status getent.passwd=2 deb-systemd-helper.debian-installed=1
expect "getent passwd razized" \
  "adduser --system --group --quiet --home /var/lib/razized --no-create-home --gecos razized BBS door razized"
made_dirs
printf '%s\n' "deb-systemd-helper debian-installed razized.service" \
  "deb-systemd-helper update-state razized.service" \
  "deb-systemd-helper debian-installed razized.socket" \
  "deb-systemd-helper update-state razized.socket" >>"$WORK/expected"
when_running "systemctl --system daemon-reload"
check "without systemd-sysusers adduser creates the user, install its directories" postinst configure

status deb-systemd-helper.debian-installed=1
expect "getent passwd razized"
made_dirs
printf '%s\n' "deb-systemd-helper debian-installed razized.service" \
  "deb-systemd-helper update-state razized.service" \
  "deb-systemd-helper debian-installed razized.socket" \
  "deb-systemd-helper update-state razized.socket" >>"$WORK/expected"
when_running "systemctl --system daemon-reload"
check "without systemd-sysusers a user that exists is kept" postinst configure

make_stubs $ALL
status
expect
check "a triggered postinst does nothing" postinst triggered razized

expect
when_running "deb-systemd-invoke stop razized.socket razized.service"
check "a removal stops both services" prerm remove

expect
check "an upgrade stops nothing before it" prerm upgrade 0.2.0

expect
when_running "systemctl --system daemon-reload"
check "after a removal systemd forgets the units" postrm remove

expect "deb-systemd-helper purge razized.service razized.socket"
check "a purge forgets whether they were enabled and keeps the user and the data" postrm purge

[ "$failures" -eq 0 ] || { echo "$failures cases failed"; exit 1; }
