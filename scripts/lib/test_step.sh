# One test step of the check: its tests, what it did not run, and whether
# that fails it. Sourced by scripts/check; tests/check/skips_test.sh runs it
# on made-up steps.
#
# Each skip is a line of the step's records, "program TAB test TAB reason":
# the test programs append theirs to the file CORVANE_SKIPS names
# (tests/support/skips.h, tests/support/skip.sh). A skip fails the check
# wherever the machine could have run the test, that is wherever it can make
# namespaces, except:
#   - a test that needs the machine's root ("needs root: ..."), while the
#     check runs as another user (scripts/check --needs-root then runs it as
#     root);
#   - a road that only feeds scripts/shots and the look check: listed, never
#     counted;
#   - a program the step leaves out by its label: listed.

SKIPS_PICTURES="for scripts/shots and the look check"
SKIPS_NEEDS_ROOT="needs root: "

# The machine's own root, not root of a user namespace.
skips_real_root() { [ "$(id -u)" = 0 ] && grep -qE '^ *0 +0 +4294967295 *$' /proc/self/uid_map; }

# skips_judge STEP RECORDS CTEST_LOG OUT ROOT CAN [LEFT_OUT...]
#   ROOT: 1 when the check runs as the machine's root; CAN: 1 when it can
#   make namespaces. A program ctest reports as skipped without a record is
#   given one. Appends the step's list to OUT and sets skips_counted (the
#   skips that count: all but the pictures') and skips_bad (those that could
#   have run here, their names in skips_bad_names); false when skips_bad > 0.
skips_judge() {
  local step="$1" records="$2" log="$3" out="$4" root="$5" can="$6" t
  shift 6
  skips_counted=0 skips_bad=0 skips_bad_names=""
  sed -n 's/^[[:space:]]*[0-9]* - \(.*\) (Skipped)$/\1/p' "$log" | while read -r t; do
    cut -f1 "$records" | grep -qxF "$t" ||
      printf '%s\t-\t%s\n' "$t" "no reason recorded (its output: Testing/Temporary/LastTest.log)" >>"$records"
  done
  for t in "$@"; do printf '%s\t-\t%s\n' "$t" "left out of this step (label nosan)" >>"$records"; done
  [ -s "$records" ] || return 0
  skips_counted=$(cut -f3 "$records" | grep -cvxF "$SKIPS_PICTURES" || true)
  printf '\n--- %s\n' "$step" >>"$out"
  local bad
  bad=$(awk -F'\t' -v root="$root" -v can="$can" -v out="$out" \
            -v pictures="$SKIPS_PICTURES" -v needsRoot="$SKIPS_NEEDS_ROOT" '
    {
      if ($3 == pictures) why = "feeds the pictures, not counted"
      else if ($3 ~ /^left out of this step/) why = "not run here"
      else if (index($3, needsRoot) == 1) why = root ? "COULD HAVE RUN HERE" : "needs root"
      else why = can ? "COULD HAVE RUN HERE" : "no namespaces here"
      printf "  %-28s %s: %s  [%s]\n", $1, ($2 == "-" ? "(the whole program)" : $2), $3, why >> out
      if (why == "COULD HAVE RUN HERE") print ($2 == "-" ? $1 : $1 " " $2)
    }' "$records")
  [ -z "$bad" ] && return 0
  skips_bad=$(printf '%s\n' "$bad" | wc -l)
  skips_bad_names=$(printf '%s\n' "$bad" | paste -sd, - | sed 's/,/, /g')
  echo "check: $skips_bad skipped test(s) could have run on this machine: $skips_bad_names" >&2
  return 1
}

# skips_needing_root RECORDS: the records of tests that skipped for want of
# the machine's root.
skips_needing_root() { awk -F'\t' -v r="$SKIPS_NEEDS_ROOT" 'index($3, r) == 1 && $2 != "-"' "$1"; }

# ctest_failed LOG: the tests ctest's log lists as failed, on one line.
ctest_failed() {
  awk '/^The following tests FAILED:/ { on = 1; next }
       on && /^[[:space:]]+[0-9]+ - / { sub(/^[[:space:]]+[0-9]+ - /, ""); printf "%s%s", (n++ ? ", " : ""), $0; next }
       { on = 0 }' "$1"
}

# run_tests STEP BUILD [ctest options...]: the step's tests, then its list of
# skips, which is also kept as BUILD/check-skips.tsv. With NEEDS_ROOT=1 (as
# root): only the tests that list names as needing root. Uses the check's
# JOBS, SKIPS (the whole list), confined and can_confine; adds to its
# skips_seen and needs_root_seen, and names the tests that failed it in
# `failed`.
run_tests() {
  local step="$1" dir="$2" log records rc left=() args=()
  shift 2
  args=("$@")
  if [ "$NEEDS_ROOT" = 1 ]; then
    local kept="$dir/check-skips.tsv" names programs
    if [ ! -f "$kept" ]; then
      echo "check: $dir has no list of this step's skips (the user's check did not run it); nothing to run"
      return 0
    fi
    names=$(skips_needing_root "$kept" | cut -f2 | sort -u | paste -sd: -)
    programs=$(skips_needing_root "$kept" | cut -f1 | sort -u | paste -sd'|' -)
    if [ -z "$names" ]; then
      echo "check: no test of this step was passed over for want of root"
      return 0
    fi
    echo "check: as root, only: $names"
    needs_root_seen=$((needs_root_seen + $(skips_needing_root "$kept" | wc -l)))
    args+=(-R "^($programs)\$")
    export GTEST_FILTER="$names"
  fi
  log="$(mktemp)"
  records="$(mktemp)"
  local errexit=0
  case "$-" in *e*) errexit=1 ;; esac
  set +e
  CORVANE_SKIPS="$records" confined ctest --test-dir "$dir" --output-on-failure -j "$JOBS" "${args[@]}" 2>&1 |
    tee "$log"
  rc=${PIPESTATUS[0]}
  [ "$errexit" = 0 ] || set -e
  unset GTEST_FILTER
  local i
  for i in "${!args[@]}"; do
    [ "$NEEDS_ROOT" = 0 ] && [ "${args[$i]}" = -LE ] || continue
    mapfile -t left < <(ctest --test-dir "$dir" -N -L "${args[$((i + 1))]}" | sed -n 's/^ *Test *#[0-9]*: *//p')
  done
  [ "$rc" -eq 0 ] || failed=$(ctest_failed "$log")
  if skips_judge "$step" "$records" "$log" "$SKIPS" "$(skips_real_root && echo 1 || echo 0)" \
       "$(can_confine && echo 1 || echo 0)" "${left[@]}"; then
    :
  else
    failed="${failed:+$failed; }skipped but could have run: $skips_bad_names"
    [ "$rc" -ne 0 ] || rc=1
  fi
  skips_seen=$((skips_seen + skips_counted))
  if [ "$NEEDS_ROOT" = 0 ]; then
    cp "$records" "$dir/check-skips.tsv"
    needs_root_seen=$((needs_root_seen + $(skips_needing_root "$records" | wc -l)))
  else
    # What root's run left in the user's builds goes back to that user.
    chown -R --from=0 "$(stat -c %u:%g "$dir")" "$dir"
  fi
  rm -f "$log" "$records"
  return "$rc"
}
