#!/usr/bin/env bash
# Two starts of the real program from one program folder, as a second
# double-click in the setup wizard makes them: the first client logs in to
# its box; the second start, for another box, hands that box to the first
# and ends at once, touching nothing (the first client's log stays, the
# other box sees no login). Once the first client is gone (even killed) a
# start runs as usual and logs in to the box it was started for.
#   one_client_test.sh BIN_DIR [old]
# With "old" the program folder's name is one from an older system, not
# UTF-8.
# Runs headless (offscreen). Exit 77 (skipped) when the simulated box is
# missing. Every wait is for a condition, with a generous limit.
set -uo pipefail
BIN="$1"
# shellcheck source=../support/skip.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh"
[ -x "$BIN/corvane-boxsim" ] && [ -x "$BIN/Duvuriz 2012" ] || skip_test "no program in $BIN"

# A network namespace of the test's own with a LAN of its own (a veth pair,
# both ends here): the program sees a PC on a network, and nothing it sends
# can leave.
NAMESPACES="$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/namespaces"
if [ -z "${CORVANE_ONECLIENT_NS:-}" ] && "$NAMESPACES" --check net; then
  exec "$NAMESPACES" net env CORVANE_ONECLIENT_NS=1 bash "$0" "$@"
fi
[ -n "${CORVANE_ONECLIENT_NS:-}" ] || skip_test "no network namespace can be made here"
ip link set lo up
if ! said=$( { ip link add oc0 type veth peer name oc1 && ip addr add 10.254.1.1/24 dev oc0 &&
              ip link set oc1 up && ip link set oc0 up; } 2>&1 ); then
  skip_test "no LAN can be made in the test's network namespace: $said"
fi

WORK="$(mktemp -d /tmp/corvane_oneclient_XXXXXX)"
PIDS=()
cleanup() {
  for p in "${PIDS[@]}"; do kill -9 "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ "${KEEP_TMP:-0}" != 1 ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  KEEP_TMP=1
  echo "--- log"; cat "$APP/Message.log" 2>/dev/null | tail -n 20
  exit 1
}
# shellcheck source=../support/wait_for.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

# A program folder named as a Chinese user's folders are, or on an older system.
APP="$WORK/电视 节目/app"
[ "${2:-}" = old ] && APP="$WORK/$(printf 'T\xe9l\xe9')/app"
mkdir -p "$(dirname "$APP")"
cp -r "$BIN" "$APP"
rm -rf "$APP/UserData" "$APP/Setup/property.ini" "$APP/Setup/userec.urc" "$APP/Message.log"
export QT_QPA_PLATFORM=offscreen

# Two boxes, each at an address the user gave.
start_box() {  # NAME SYMBOLS
  "$APP/corvane-boxsim" --box-id "$2" --kind 1 --address 127.0.0.1 --rtsp-port 0 --no-lan --stream \
    >"$WORK/$1.out" 2>"$WORK/$1.err" &
  PIDS+=("$!")
}
box_up() { grep -q '^av ' "$WORK/$1.out" 2>/dev/null; }
start_box a qxGtwa
start_box b qxGtwb
wait_for 60 "first box" box_up a
wait_for 60 "second box" box_up b
A=$(awk '$1=="id"{print $2}' "$WORK/a.out")
B=$(awk '$1=="id"{print $2}' "$WORK/b.out")
for box in a b; do
  id=$(awk '$1=="id"{print $2}' "$WORK/$box.out")
  rtsp=$(awk '$1=="rtsp"{print $2}' "$WORK/$box.out")
  mkdir -p "$APP/UserData/$id"
  printf '[Last Config]\r\nLinkTypeFlag=2\r\nSpecifyIP=127.0.0.1\r\nSpecifyRtspPort=%s\r\n' "$rtsp" \
    >"$APP/UserData/$id/history.ini"
done
# What the setup wizard leaves for the client: the box to log in to.
for_box() {
  mkdir -p "$APP/Setup"
  printf '[Save]\r\nFirstDetect=0\r\n[Connect_setting]\r\nAutoLogin=1\r\n[Remember User]\r\nID=%s\r\n' "$1" \
    >"$APP/Setup/property.ini"
}
logged_in_to() { grep -q '^IP=' "$APP/UserData/$1/history.ini" 2>/dev/null; }

echo "the first client logs in to its box"
for_box "$A"
"$APP/Duvuriz 2012" >"$WORK/first.out" 2>&1 &
FIRST=$!
PIDS+=("$FIRST")
wait_for 120 "login to the first box" logged_in_to "$A"

echo "a second start from the folder hands its box over and ends"
for_box "$B"
t0=$SECONDS
timeout 60 "$APP/Duvuriz 2012" >"$WORK/second.out" 2>&1
status=$?
[ "$status" = 0 ] || fail "the second start ended with $status after $((SECONDS - t0)) s"
kill -0 "$FIRST" 2>/dev/null || fail "the first client is gone"
grep -q "handed over the box \"$B\"" "$APP/Message.log" || fail "the first client was not handed the box"
sleep 3
logged_in_to "$B" && fail "the second box was logged in to while the first client runs"
kill -0 "$FIRST" 2>/dev/null || fail "the first client ended"

echo "with the first client gone, a start runs as usual"
kill -9 "$FIRST"
wait "$FIRST" 2>/dev/null
"$APP/Duvuriz 2012" >"$WORK/third.out" 2>&1 &
THIRD=$!
PIDS+=("$THIRD")
wait_for 120 "login to the second box" logged_in_to "$B"
kill -0 "$THIRD" 2>/dev/null || fail "the start after the first client ended"
echo "one client: all steps passed"
