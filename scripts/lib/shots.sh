# Running the roads of shots.table on an X display of their own: sourced by
# scripts/shots (the pictures) and tests/look/look_check.sh (the look check).
SHOTS_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
SHOTS_TABLE="$SHOTS_ROOT/scripts/lib/shots.table"

# shots_rows [group...]: the table's rows of those groups (all without one);
# fails naming a group the table does not have.
shots_rows() {
  local rows g
  rows="$(grep -v '^[[:space:]]*\(#\|$\|again[[:space:]]\)' "$SHOTS_TABLE")"
  [ $# -eq 0 ] && { echo "$rows"; return 0; }
  for g in "$@"; do
    awk -v g="$g" '$1 == g { found = 1 } END { exit !found }' <<<"$rows" ||
      { echo "shots: no group \"$g\" (groups: $(awk '{print $1}' <<<"$rows" | sort -u | tr '\n' ' '))" >&2; return 1; }
  done
  awk -v want=" $* " 'index(want, " " $1 " ")' <<<"$rows"
}

# shots_again [group...]: the table's pictures made once more in another
# language, of those groups (all without one): "group picture file language".
shots_again() {
  grep '^again[[:space:]]' "$SHOTS_TABLE" | sed 's/^again[[:space:]]*//' |
    awk -v want=" $* " 'want == "  " || index(want, " " $1 " ")'
}

# shots_languages client|wizard: the languages the texts hold at least one
# text in, the first language first (Language.ini names, Dozari.ini columns).
shots_languages() {
  local file first
  case "$1" in
    client) file="$SHOTS_ROOT/resources/Setup/Language.ini"; first=English ;;
    wizard) file="$SHOTS_ROOT/resources/Dozari.ini"; first=eng ;;
    *) return 1 ;;
  esac
  { echo "$first"
    tr -d '\r' <"$file" | awk -F= '/^[^;[][^=]*=./ { print $1 }' | sort -u | grep -vx "$first"; } | uniq
}

# shots_fonts DIR: the fonts scripts/deps installs and no others, so the
# pictures and the check come out the same on every machine (DejaVu Sans,
# and Noto Sans CJK for Chinese, Japanese and Korean).
shots_fonts() {
  mkdir -p "$1/fontcache"
  cat >"$1/fonts.conf" <<EOF
<?xml version="1.0"?>
<!DOCTYPE fontconfig SYSTEM "urn:fontconfig:fonts.dtd">
<fontconfig>
  <dir>/usr/share/fonts/truetype/dejavu</dir>
  <dir>/usr/share/fonts/opentype/noto</dir>
  <cachedir>$1/fontcache</cachedir>
  <include ignore_missing="yes">/etc/fonts/conf.d</include>
</fontconfig>
EOF
  export FONTCONFIG_FILE="$1/fonts.conf"
}

# shots_display DIR: starts Xvfb (1280x800) and exports DISPLAY; its pid in
# SHOTS_XVFB. The programs draw on it with the xcb platform. No reset when
# the last client leaves: a program that starts as another ends would be
# dropped while the server resets ("could not connect to display").
shots_display() {
  local i
  exec 5>"$1/display"
  Xvfb -displayfd 5 -screen 0 1280x800x24 -nolisten tcp -noreset >"$1/xvfb.log" 2>&1 &
  SHOTS_XVFB=$!
  exec 5>&-
  for i in $(seq 1 300); do [ -s "$1/display" ] && break; sleep 0.1; done
  [ -s "$1/display" ] || { echo "shots: Xvfb did not start" >&2; return 1; }
  export DISPLAY=":$(head -n1 "$1/display")"
  export QT_QPA_PLATFORM=xcb
}

# shots_run BUILD ROW: runs one row's program (a test program of the build,
# or a script beside this one, given the build) with the environment the
# caller exported (CORVANE_SHOTS_OUT, CORVANE_SHOTS_AS, CORVANE_LOOK_OUT,
# CORVANE_LOOK_LANGUAGE).
shots_run() {
  local group texts net program filter cmd
  read -r group texts net program filter <<<"$2"
  if [ -x "$SHOTS_ROOT/scripts/lib/$program" ]; then
    cmd=("$SHOTS_ROOT/scripts/lib/$program" "$1")
  else
    cmd=("$1/tests-bin/$program")
  fi
  [ "$filter" != - ] && cmd+=("--gtest_filter=$filter")
  [ "$net" = confined ] && cmd=("$SHOTS_ROOT/scripts/lib/confined" "${cmd[@]}")
  # Qt keeps what file dialogs were left like (the side bar's width among
  # it) in the user's config; each road starts from Qt's own defaults, as a
  # new user does, whatever ran before it.
  local conf rc=0
  conf="$(mktemp -d /tmp/corvane_qtconf_XXXXXX)"
  XDG_CONFIG_HOME="$conf" "${cmd[@]}" || rc=$?
  rm -rf "$conf"
  return "$rc"
}
