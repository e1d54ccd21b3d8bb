#!/usr/bin/env bash
# The look check: the roads of scripts/lib/shots.table open every window,
# page, dialog and popup of the client and of the setup wizard on a real X
# display (Xvfb, the xcb platform) under the program's own style, once in
# every language the texts hold; at each of their pictures every window on
# screen is measured (tests/look/look_audit.h). Prints the shortfalls as a
# table, widget by widget, and fails on any, or on a road that fails or
# checks nothing.
#   look_check.sh BUILD_DIR
#   CORVANE_LOOK_JOBS    roads run at once (default 2)
#   CORVANE_LOOK_GROUPS  only these groups of the table (default all)
# Exit 77 (skipped) without Xvfb.
set -uo pipefail
BUILD="$1"
source "$(dirname "$0")/../../scripts/lib/shots.sh"
source "$(dirname "$0")/../support/skip.sh"
command -v Xvfb >/dev/null || skip_test "Xvfb is missing"

# The display's socket file lies in /tmp/.X11-unix, which all network
# namespaces share, but its abstract socket is per namespace: an X server in
# another namespace finds the same display number free, replaces the file
# and removes it when it ends, and the confined roads, which reach the
# display only through that file, lose it. This check's server would do the
# same to a display of the host. Where a mount namespace can be made (in a
# user namespace for a user who is not root), the check keeps a
# /tmp/.X11-unix of its own.
NAMESPACES="$(dirname "$0")/../../scripts/lib/namespaces"
if [ -z "${CORVANE_LOOK_OWN_X11:-}" ] && "$NAMESPACES" --check mount; then
  export CORVANE_LOOK_OWN_X11=1
  exec "$NAMESPACES" mount bash -c '
    mkdir -p -m 1777 /tmp/.X11-unix && mount -t tmpfs -o mode=1777,size=1m look-x11 /tmp/.X11-unix ||
      echo "look: no /tmp/.X11-unix of its own; the display socket is shared" >&2
    exec bash "$0" "$@"' "$0" "$@"
fi

# A session bus of its own for the roads, as a desktop session has: they
# talk to this one and never to the user's (without any, libdbus would start
# one by itself and keep that start's buffer to the end).
if [ -z "${CORVANE_LOOK_BUS:-}" ] && command -v dbus-run-session >/dev/null; then
  CORVANE_LOOK_BUS=1 exec dbus-run-session -- bash "$0" "$@"
fi

WORK="$(mktemp -d /tmp/corvane_look_XXXXXX)"
cleanup() {
  [ -n "${SHOTS_XVFB:-}" ] && kill "$SHOTS_XVFB" 2>/dev/null
  [ "${KEEP_TMP:-0}" = 1 ] || rm -rf "$WORK"
}
trap cleanup EXIT
shots_fonts "$WORK"
# The file dialogs' side bar names the home folder: a home of the same name
# on every machine, so the pictures do not depend on who runs the check.
mkdir -p "$WORK/home/user"
export HOME="$WORK/home/user"
shots_display "$WORK" || exit 1
unset CORVANE_SHOTS_OUT

# One job per road and language.
JOBS=()
while read -r row; do
  texts="$(awk '{print $2}' <<<"$row")"
  [ "$texts" = - ] && continue
  while read -r lang; do JOBS+=("$lang|$row"); done < <(shots_languages "$texts")
done < <(shots_rows ${CORVANE_LOOK_GROUPS:-})

run_job() {  # N "lang|row"
  local n=$1 lang=${2%%|*} row=${2#*|}
  CORVANE_LOOK_LANGUAGE="$lang" CORVANE_LOOK_OUT="$WORK/$n.tsv" shots_run "$BUILD" "$row" >"$WORK/$n.log" 2>&1
  echo $? >"$WORK/$n.rc"
  # A road that could not reach the display: the display's state at that
  # moment (a socket file lost to another X server shows here).
  if grep -q 'could not connect to display' "$WORK/$n.log"; then
    {
      echo "look: the display $DISPLAY at $(date +%T): Xvfb $(kill -0 "$SHOTS_XVFB" 2>/dev/null && echo running || echo gone)"
      ls -li /tmp/.X11-unix
      echo "its unix sockets: $(grep -c "X11-unix/X${DISPLAY#:}\$" /proc/net/unix)"
      tail -n 5 "$WORK/xvfb.log"
    } >>"$WORK/$n.log" 2>&1
  fi
}
# Waits for the jobs only (Xvfb runs in the background too).
RUNNING=()
for n in "${!JOBS[@]}"; do
  run_job "$n" "${JOBS[$n]}" &
  RUNNING+=("$!")
  if [ "${#RUNNING[@]}" -ge "${CORVANE_LOOK_JOBS:-2}" ]; then
    wait -n "${RUNNING[@]}"
    still=()
    for p in "${RUNNING[@]}"; do kill -0 "$p" 2>/dev/null && still+=("$p"); done
    RUNNING=("${still[@]}")
  fi
done
for p in "${RUNNING[@]}"; do wait "$p"; done

failed=0
scenes=0
: >"$WORK/all.tsv"
for n in "${!JOBS[@]}"; do
  lang=${JOBS[$n]%%|*}
  read -r group _ _ program _ <<<"${JOBS[$n]#*|}"
  touch "$WORK/$n.tsv"
  seen=$(grep -c '^scene	' "$WORK/$n.tsv")
  scenes=$((scenes + seen))
  if [ "$(cat "$WORK/$n.rc" 2>/dev/null)" != 0 ] || [ "$seen" -eq 0 ]; then
    failed=1
    echo "look: $group ($program, $lang) failed or checked no window:"
    tail -n 40 "$WORK/$n.log"
  fi
  # A popup measured again once steady: both measures, also when the second
  # passed, so a check that met one shows what changed.
  grep '^look: settled: ' "$WORK/$n.log" | sed "s/^look: settled: /look: settled ($lang): /"
  grep -v '^scene	' "$WORK/$n.tsv" | sed "s/^/$lang	/" >>"$WORK/all.tsv"
done

# A shortfall is listed once, at the first scene that showed it.
sort -t '	' -k1,1 -k3,6 -u "$WORK/all.tsv" | sort -t '	' -k1,1 -k2,2 >"$WORK/short.tsv"
count=$(wc -l <"$WORK/short.tsv")
echo "look: $scenes scenes in ${#JOBS[@]} runs ($(shots_languages client | tr '\n' ' ')/ $(shots_languages wizard | tr '\n' ' '))"
if [ "$count" -gt 0 ]; then
  failed=1
  echo "look: $count shortfalls"
  { printf 'language\tscene\twindow\twidget\ttext\tshortfall\n'; cat "$WORK/short.tsv"; } |
    awk -F '\t' '{ for (i = 1; i <= NF; ++i) { cell[NR, i] = $i; if (length($i) > w[i]) w[i] = length($i) } n = NF }
      END { for (r = 1; r <= NR; ++r) { line = ""; for (i = 1; i <= n; ++i) line = line sprintf(i < n ? "%-" w[i] + 2 "s" : "%s", cell[r, i]); print line } }'
fi
exit "$failed"
