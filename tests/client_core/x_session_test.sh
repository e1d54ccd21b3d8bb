#!/usr/bin/env bash
# The real program under Xvfb, driven by real X input (xdotool) as a new user
# drives it: type the ID and password into the login pane, log in, see a
# moving picture, log out, see the idle picture, log in again; see the texts
# over the picture stay under another program's window; lose the box
# and see the link-loss message and the idle picture; try a box that does
# not answer and see the connecting state and then the failure message; and
# close the window while connecting, which ends the program with exit code 0.
#   x_session_test.sh BIN_DIR [openbox]
# Exit 77 (skipped) when Xvfb, xdotool, ffmpeg or the window manager asked
# for is missing. Every wait is for a condition, with a generous limit.
set -uo pipefail
BIN="$1"
WM="${2:-}"

# shellcheck source=../support/skip.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh"

# A network namespace of the test's own where the machine allows one (in a
# user namespace for a user who is not root), with a LAN of its own (a veth
# pair, both ends here): the program sees a PC on a network, and nothing it
# sends can leave.
NAMESPACES="$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/namespaces"
if [ -z "${CORVANE_XSESSION_NS:-}" ] && "$NAMESPACES" --check net; then
  exec "$NAMESPACES" net env CORVANE_XSESSION_NS=1 bash "$0" "$@"
fi
# A session bus of its own, as a desktop session has: the program and Qt
# talk to this one and never to the user's (without any, libdbus would
# start one by itself and keep that start's buffer to the end).
if [ -z "${CORVANE_XSESSION_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  CORVANE_XSESSION_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi
if [ -n "${CORVANE_XSESSION_NS:-}" ]; then
  ip link set lo up
  if ! said=$( { ip link add xs0 type veth peer name xs1 && ip addr add 10.254.0.1/24 dev xs0 &&
                ip link set xs1 up && ip link set xs0 up; } 2>&1 ); then
    skip_test "no LAN can be made in the test's network namespace: $said"
  fi
fi
for tool in Xvfb xdotool xprop xmessage ffmpeg od; do
  command -v "$tool" >/dev/null || skip_test "$tool is missing"
done
if [ -n "$WM" ] && ! command -v "$WM" >/dev/null; then skip_test "$WM is missing"; fi
# Every X call has a limit: a search caught by a window that goes away mid-way
# can wait for ever, and a wait_for then never comes back to say what is missing.
XDOTOOL="$(command -v xdotool)"
xdotool() { timeout 15 "$XDOTOOL" "$@"; }

WORK="$(mktemp -d /tmp/corvane_xsession_XXXXXX)"
PIDS=()
cleanup() {
  local p left
  for p in "${PIDS[@]}"; do kill -CONT "$p" 2>/dev/null; kill "$p" 2>/dev/null; done
  # What does not end on TERM within 10 s is killed, so the test always ends.
  for _ in $(seq 50); do
    left=0
    for p in "${PIDS[@]}"; do kill -0 "$p" 2>/dev/null && left=1; done
    [ "$left" = 0 ] && break
    sleep 0.2
  done
  for p in "${PIDS[@]}"; do kill -KILL "$p" 2>/dev/null; done
  wait 2>/dev/null
  if [ "${KEEP_TMP:-0}" != 1 ]; then rm -rf "$WORK"; fi
}
trap cleanup EXIT
fail() {
  echo "FAIL: $*"
  [ -n "${DISPLAY:-}" ] && ffmpeg -loglevel error -y -f x11grab -video_size 1024x768 -i "$DISPLAY" \
    -frames:v 1 "$WORK/failure.png" 2>/dev/null && echo "screen at failure: $WORK/failure.png"
  KEEP_TMP=1
  echo "--- program output"; tail -n 30 "$WORK/app.out" 2>/dev/null
  exit 1
}
# shellcheck source=../support/wait_for.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/wait_for.sh"

# --- the program folder, as the build leaves it, and the simulated box ---------
APP="$WORK/app"
cp -r "$BIN" "$APP"
rm -rf "$APP/UserData" "$APP/Setup/property.ini"
"$APP/corvane-boxsim" --box-id qxGtst --kind 1 --address 127.0.0.1 --rtsp-port 0 --no-lan --stream \
  >"$WORK/sim.out" 2>"$WORK/sim.err" &
SIM=$!
PIDS+=("$SIM")
sim_up() { grep -q '^av ' "$WORK/sim.out" 2>/dev/null; }
wait_for 60 "simulated box" sim_up
ID=$(awk '$1=="id"{print $2}' "$WORK/sim.out")
RTSP=$(awk '$1=="rtsp"{print $2}' "$WORK/sim.out")
mkdir -p "$APP/Setup" "$APP/UserData/$ID"
printf '[Save]\r\nFirstDetect=0\r\n[Connect_setting]\r\nAutoLogin=0\r\n[OSD]\r\nEnable=1\r\n' >"$APP/Setup/property.ini"
# The box at an address the user gave: a box that is gone is reported, never
# searched for on the LAN.
printf '[Last Config]\r\nLinkTypeFlag=2\r\nSpecifyIP=127.0.0.1\r\nSpecifyRtspPort=%s\r\n' "$RTSP" \
  >"$APP/UserData/$ID/history.ini"

# --- the display --------------------------------------------------------------
# Only the abstract socket, which stays in this test's network namespace.
# A socket file would be made in the host's /tmp/.X11-unix: a display
# number that is free here can be another Xvfb's there (the look check's,
# whose confined roads reach it through that file), and Xvfb replaces the
# file as it starts and removes it as it ends.
# No reset when the last client leaves: a client that connects while the
# server resets (the program started again just after it ended, or an
# xdotool call as another ends) is dropped, "could not connect to display".
exec 5>"$WORK/display"
Xvfb -displayfd 5 -screen 0 1024x768x24 -nolisten tcp -nolisten unix -noreset >"$WORK/xvfb.log" 2>&1 &
PIDS+=("$!")
exec 5>&-
display_up() { [ -s "$WORK/display" ]; }
wait_for 60 "display" display_up
export DISPLAY=":$(head -n1 "$WORK/display")"
if [ -n "${CORVANE_XSESSION_NS:-}" ] && grep -q ' /tmp/\.X11-unix/' /proc/net/unix; then
  fail "the display made a socket file in the host's /tmp/.X11-unix"
fi
# The program draws on this display (the test suite otherwise runs Qt
# offscreen).
export QT_QPA_PLATFORM=xcb
if [ -n "$WM" ]; then
  "$WM" >"$WORK/wm.log" 2>&1 &
  PIDS+=("$!")
  # Up once it has claimed the screen: before that, a window it later adopts
  # is never given the keyboard.
  wm_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; }
  wait_for 30 "window manager" wm_up
fi

# --- helpers over the screen --------------------------------------------------
MAIN=""
main_window() {
  MAIN=$(xdotool search --onlyvisible --name '^Duvuriz 2012$' 2>/dev/null | while read -r w; do
    g=$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/{print $2}')
    [ "$g" = "500x448" ] && echo "$w"
  done | head -n1)
  [ -n "$MAIN" ]
}
# MX MY: the main window's left-top corner on the screen.
main_origin() {
  eval "$(xdotool getwindowgeometry --shell "$MAIN" | grep -E '^(X|Y)=')"
  MX=$X
  MY=$Y
}
# click X Y (relative to the main window)
click() {
  main_origin
  xdotool mousemove $((MX + $1)) $((MY + $2))
  sleep 0.3
  xdotool mousedown 1
  sleep 0.1
  xdotool mouseup 1
}
# grab NAME X Y W H: a region relative to the main window, as raw grey bytes.
grab() {
  main_origin
  ffmpeg -loglevel error -y -f x11grab -video_size "$4x$5" -i "$DISPLAY+$((MX + $2)),$((MY + $3))" \
    -frames:v 1 -pix_fmt gray -f rawvideo "$WORK/$1.raw" 2>/dev/null
}
# The middle of the video area (the login pane sits in its centre; this is
# above it).
VX=40 VY=50 VW=420 VH=80
picture_moves() {
  grab a $VX $VY $VW $VH && sleep 0.5 && grab b $VX $VY $VW $VH || return 1
  ! cmp -s "$WORK/a.raw" "$WORK/b.raw"
}
mean_of() { od -An -v -tu1 "$1" | awk '{for (i = 1; i <= NF; i++) {s += $i; n++}} END {print (n ? int(s / n) : 255)}'; }
idle_picture() {
  grab a $VX $VY $VW $VH && sleep 0.5 && grab b $VX $VY $VW $VH || return 1
  cmp -s "$WORK/a.raw" "$WORK/b.raw" && [ "$(mean_of "$WORK/a.raw")" -lt 40 ]
}
# The login pane is 320 x 150, centred over the window; its login button
# (55 x 55 at 253, 54) turns into the spinner while a login runs.
PANE_X=$(((500 - 320) / 2)) PANE_Y=$(((448 - 150) / 2))
spinner_turns() {
  grab s1 $((PANE_X + 253)) $((PANE_Y + 54)) 55 55 && sleep 0.3 &&
    grab s2 $((PANE_X + 253)) $((PANE_Y + 54)) 55 55 || return 1
  ! cmp -s "$WORK/s1.raw" "$WORK/s2.raw"
}
message_shown() { xdotool search --onlyvisible --name '^Message$' >/dev/null 2>&1; }
# Presses OK with real input: the pointer over the message, then Return (an
# event sent to a window that closes on it would leave the key held down).
# With a window manager the message must have the keyboard first: a Return
# that reaches the login pane under it starts a login.
message_focused() {
  [ -z "$WM" ] && return 0
  [ "$(xdotool getwindowname "$(xdotool getwindowfocus 2>/dev/null)" 2>/dev/null)" = "Message" ]
}
message_gone() { ! message_shown; }
dismiss_message() {
  local w
  w=$(xdotool search --onlyvisible --name '^Message$' 2>/dev/null | head -n1)
  [ -n "$w" ] || return 0
  xdotool mousemove --window "$w" 20 20 2>/dev/null || return 0
  sleep 0.3
  if ! message_focused; then
    xdotool click 1
    wait_for 30 "keyboard focus in the message" message_focused
  fi
  xdotool key Return
  wait_for 30 "the message to close" message_gone
}
# The pane's lower strip (the password row and the check box), where the idle
# picture's logo never reaches: grey over black.
pane_shown() {
  grab p $((PANE_X + 4)) $((PANE_Y + 112)) 300 34 || return 1
  [ "$(mean_of "$WORK/p.raw")" -gt 15 ]
}
# With a window manager, keys reach only the window it has focused: a click
# on the login pane (a window of its own over the main window) asks for the
# focus, and typing waits until the pane has it.
pane_focused() {
  [ -z "$WM" ] && return 0
  local f
  f=$(xdotool getwindowfocus 2>/dev/null) || return 1
  [ "$(xdotool getwindowname "$f" 2>/dev/null)" = "Duvuriz 2012" ] &&
    [ "$(xdotool getwindowgeometry "$f" 2>/dev/null | awk '/Geometry/{print $2}')" = "320x150" ]
}
login_by_typing() {
  click $((PANE_X + 150)) $((PANE_Y + 56))  # the ID field
  wait_for 30 "keyboard focus in the login pane" pane_focused
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 "$ID"
  click $((PANE_X + 150)) $((PANE_Y + 105))  # the password field
  xdotool key ctrl+a BackSpace
  xdotool type --delay 40 "secret"
  xdotool key Return
}
PERSON_X=239 PERSON_Y=21  # the title bar's login button
# drag X1 Y1 X2 Y2 (relative to the main window): press, move in steps, release.
drag() {
  main_origin
  local x=$((MX + $1)) y=$((MY + $2)) i
  xdotool mousemove $x $y
  sleep 0.3
  xdotool mousedown 1
  for i in 1 2 3 4 5 6; do
    xdotool mousemove $((x + ($3 - $1) * i / 6)) $((y + ($4 - $2) * i / 6))
    sleep 0.1
  done
  xdotool mouseup 1
  sleep 0.5
}
# The window has not moved from (X0, Y0).
window_stayed() {
  main_origin
  [ "$MX" = "$X0" ] && [ "$MY" = "$Y0" ]
}
# No window of the program but the main one stays above every other.
none_above() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PROG" 2>/dev/null); do
    [ "$w" = "$MAIN" ] && continue
    if xprop -id "$w" _NET_WM_STATE 2>/dev/null | grep -q _NET_WM_STATE_ABOVE; then
      echo "window $w ($(xdotool getwindowgeometry "$w" | awk '/Geometry/{print $2}')) is above all"
      return 1
    fi
  done
  return 0
}

# --- the run ------------------------------------------------------------------
cd /
"$APP/Duvuriz 2012" >"$WORK/app.out" 2>&1 &
PROG=$!
PIDS+=("$PROG")
wait_for 90 "main window" main_window
wait_for 60 "idle picture at start" idle_picture
wait_for 30 "login pane" pane_shown

echo "a click on the picture leaves the login pane above the window"
click 60 60
sleep 1
pane_shown || fail "the login pane went under the window"

echo "log in by typing"
login_by_typing
wait_for 120 "moving picture after the login" picture_moves
[ -s "$APP/UserData/$ID/history.ini" ] || fail "no history.ini"

echo "log out"
click $PERSON_X $PERSON_Y
wait_for 60 "idle picture after the logout" idle_picture

echo "log in again"
click $PERSON_X $PERSON_Y
wait_for 30 "login pane after one click" pane_shown
login_by_typing
wait_for 120 "moving picture after the second login" picture_moves

echo "the texts over the picture stay with the window"
none_above || fail "a text over the picture stays above every window"

echo "the texts over the picture stay under another program's window"
# Another program's window over the picture's top-right corner, where the
# channel's name is; the volume then comes and goes there, and the name
# comes back, all under that window.
# shown_osd WxH: a window of the program of that size is mapped (the
# volume 95x25, the name of channel "One" 60x25).
shown_osd() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$PROG" 2>/dev/null); do
    [ "$(xdotool getwindowgeometry "$w" 2>/dev/null | awk '/Geometry/{print $2}')" = "$1" ] && return 0
  done
  return 1
}
volume_shown() { shown_osd 95x25; }
volume_gone() { ! shown_osd 95x25; }
name_shown() { shown_osd 60x25; }
wait_for 30 "the channel's name over the picture" name_shown
main_origin
xmessage -title corvane-cover -geometry 220x140+$((MX + 290))+$((MY + 30)) "another program" \
  >"$WORK/cover.log" 2>&1 &
COVER=$!
PIDS+=("$COVER")
cover_shown() { xdotool search --onlyvisible --name '^corvane-cover$' >/dev/null 2>&1; }
wait_for 30 "the other program's window" cover_shown
# The corner under it, inside its client area with or without a title bar.
corner_steady() {
  grab c1 400 56 90 14 && sleep 0.3 && grab c2 400 56 90 14 || return 1
  cmp -s "$WORK/c1.raw" "$WORK/c2.raw"
}
wait_for 30 "the other program's window drawn" corner_steady
cp "$WORK/c1.raw" "$WORK/cover.raw"
corner_covered() { grab c3 400 56 90 14 && cmp -s "$WORK/c3.raw" "$WORK/cover.raw"; }
xdotool mousemove $((MX + 100)) $((MY + 200))
sleep 0.3
xdotool click 4
wait_for 30 "the volume over the picture" volume_shown
corner_covered || fail "the volume shows above another program's window"
wait_for 30 "the volume to go" volume_gone
wait_for 30 "the channel's name back" name_shown
corner_covered || fail "the channel's name came back above another program's window"
kill "$COVER" 2>/dev/null
cover_gone() { ! cover_shown; }
wait_for 30 "the other program's window to close" cover_gone

echo "dragging the volume and the time-shift bars leaves the window in place"
main_origin
X0=$MX Y0=$MY
drag 400 425 370 330   # the volume thumb, dragged up and to the left
window_stayed || fail "dragging the volume moved the window to $MX,$MY from $X0,$Y0"
click 440 425          # a quick click on the volume bar, then the pointer goes on
xdotool mousemove $((MX + 150)) $((MY + 150))
sleep 0.5
window_stayed || fail "the window followed the pointer after a click on the volume"
drag 200 402 120 300   # the time-shift bar (off: greyed)
window_stayed || fail "dragging the time-shift bar moved the window to $MX,$MY from $X0,$Y0"
click 250 100          # a quick click on the picture moves nothing either
xdotool mousemove $((MX + 100)) $((MY + 60))
sleep 0.5
window_stayed || fail "the window followed the pointer after a click on the picture"
if [ -n "$WM" ]; then
  # The window's own background still moves it.
  drag 250 100 290 130
  main_origin
  [ "$MX" != "$X0" ] || [ "$MY" != "$Y0" ] || fail "a drag on the picture did not move the window"
fi

echo "the box goes away"
kill "$SIM"
wait "$SIM" 2>/dev/null
wait_for 120 "link-loss message" message_shown
dismiss_message
wait_for 60 "idle picture after the link loss" idle_picture

echo "a box that takes the connection and never answers"
"$APP/corvane-boxsim" --box-id qxGtst --kind 1 --address 127.0.0.1 --rtsp-port "$RTSP" --no-lan \
  >"$WORK/sim2.out" 2>"$WORK/sim2.err" &
SIM=$!
PIDS+=("$SIM")
sim2_up() { grep -q '^av ' "$WORK/sim2.out" 2>/dev/null; }
wait_for 60 "second simulated box" sim2_up
kill -STOP "$SIM"
wait_for 30 "login pane" pane_shown
login_by_typing
wait_for 30 "connecting state" spinner_turns
wait_for 180 "failure message" message_shown
dismiss_message

echo "close the window while connecting"
wait_for 30 "login pane after the failure" pane_shown
login_by_typing
wait_for 30 "connecting state" spinner_turns
if [ -n "$WM" ]; then
  xdotool windowactivate --sync "$MAIN" 2>/dev/null || true
  # To the window with the focus: aimed at a window that the press closes,
  # the releases fail and leave Alt+F4 held (repeating into the next one).
  xdotool key alt+F4
else
  # No window manager to ask the window to close: the session's request.
  kill -TERM "$PROG"
fi
prog_ended() { ! kill -0 "$PROG" 2>/dev/null; }
wait_for 120 "program end" prog_ended
wait "$PROG"
status=$?
[ "$status" = 0 ] || fail "exit code $status"

echo "the session ends while a question is open"
# A question without an Escape answer, over the main window and the login
# pane: the program ends all the same, every window with it.
"$APP/Duvuriz 2012" >"$WORK/app.out" 2>&1 &
PROG=$!
PIDS+=("$PROG")
wait_for 90 "main window" main_window
wait_for 30 "login pane" pane_shown
click $((PANE_X + 150)) $((PANE_Y + 56))  # the ID field
wait_for 30 "keyboard focus in the login pane" pane_focused
xdotool key ctrl+shift+BackSpace  # forget every remembered login: a yes/no question
wait_for 30 "the question" message_shown
kill -TERM "$PROG"
wait_for 60 "program end with the question open" prog_ended
wait "$PROG"
status=$?
[ "$status" = 0 ] || fail "exit code $status with the question open"
echo "x session: all steps passed${WM:+ (with $WM)}"
