#!/usr/bin/env bash
# The check's skip machinery on made-up tests (skip_probe.cpp):
#   - a test program ends with 77 when a test skipped and none failed, with
#     0 when only a picture road skipped, and fails when a test failed beside
#     a skip; each skip's reason is recorded where CORVANE_SKIPS says;
#   - scripts/check's test step (scripts/lib/test_step.sh) over ctest: a
#     skip the machine could have run fails the step and is named in its
#     last words, a listed one (pictures, root's tests for another user, no
#     namespaces, a program left out by label) passes; the tests that need
#     root run alone, as root, afterwards (--needs-root);
#   - scripts/check --needs-root itself, on builds made up the way a user's
#     check leaves them: only the machine's root may run it, it runs just
#     the tests their lists name as needing root and nothing else (no
#     build), and gives what it leaves in the builds back to their owner;
#   - root of a user namespace is not the machine's root.
# The cases that need the machine's root are skipped by anyone else, by
# name, and the script then ends as skipped (77); the check's root pass
# runs it again.
#   usage: skips_test.sh PROBE
set -u
# The root pass names the tests it wants in GTEST_FILTER: this script runs
# all its cases, and its made-up steps set their own.
unset GTEST_FILTER
PROBE="$(realpath "$1")"
LIB="$(cd "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib" && pwd)"
# shellcheck source=../support/skip.sh
source "$(dirname "${BASH_SOURCE[0]}")/../support/skip.sh"
source "$LIB/test_step.sh"
# The machine's answer, before the made-up steps below answer for it.
MACHINE_ROOT=0
skips_real_root && MACHINE_ROOT=1
WORK="$(mktemp -d /tmp/corvane_skips_XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
fails=0
fail() {
  echo "FAIL: $*"
  fails=$((fails + 1))
}

# --- a test program's end and its records
# filter | exit | the records' tests and reasons, ";" between
while IFS='|' read -r filter want records; do
  : >"$WORK/records"
  CORVANE_SKIPS="$WORK/records" CORVANE_TEST=probe "$PROBE" --gtest_filter="$filter" >"$WORK/out" 2>&1
  got=$?
  [ "$got" = "$want" ] || fail "$filter: the program ended with $got, not $want"
  said=$(awk -F'\t' '$1 == "probe" { print $2 ": " $3 }' "$WORK/records" | paste -sd';' -)
  [ "$said" = "$records" ] || fail "$filter: recorded \"$said\", not \"$records\""
done <<'CASES'
Probe.Passes|0|
Probe.Skips|77|Probe.Skips: a reason of its own
Probe.FeedsThePictures|0|Probe.FeedsThePictures: for scripts/shots and the look check
Probe.FeedsThePictures:Probe.Skips|77|Probe.Skips: a reason of its own;Probe.FeedsThePictures: for scripts/shots and the look check
Probe.Skips:Probe.Fails|1|Probe.Skips: a reason of its own
ProbeFixture.*|77|ProbeFixture.SkipsInItsSetUp: its fixture's reason
Probe.NeedsRoot|77|Probe.NeedsRoot: needs root: a loop device
CASES
PROBE_AS_ROOT=1 CORVANE_SKIPS="$WORK/records" "$PROBE" --gtest_filter=Probe.NeedsRoot >"$WORK/out" 2>&1 ||
  fail "Probe.NeedsRoot as root: did not pass"

# --- the check's test step over ctest
# A ctest folder of its own: each test runs the probe on its cases, unless
# GTEST_FILTER picks others (as it does for a real test program).
CT="$WORK/ct"
mkdir -p "$CT"
ctest_entry() {  # name cases [label]
  cat <<ENTRY
add_test($1 bash -c "exec \\"\$0\\" --gtest_filter=\\"\\\${GTEST_FILTER:-$2}\\"" "$PROBE")
set_tests_properties($1 PROPERTIES SKIP_RETURN_CODE 77 ENVIRONMENT "CORVANE_TEST=$1"${3:+ LABELS $3})
ENTRY
}
{
  ctest_entry passes Probe.Passes
  ctest_entry pictures Probe.FeedsThePictures
  ctest_entry skips Probe.Skips nosan
  ctest_entry root Probe.NeedsRoot:Probe.Passes
  ctest_entry fails_and_skips Probe.Skips:Probe.Fails
  printf 'add_test(bare_skip sh -c "exit 77")\nset_tests_properties(bare_skip PROPERTIES SKIP_RETURN_CODE 77)\n'
} >"$CT/CTestTestfile.cmake"

# What scripts/check gives its steps, with the machine's answers made up.
JOBS=2
SKIPS="$WORK/list"
confined() { "$@"; }
can_confine() { [ "$CAN" = 1 ]; }
skips_real_root() { [ "$AS_ROOT" = 1 ]; }
# step NEEDS_ROOT AS_ROOT CAN [ctest options...]: run_tests's status, with
# its list in $SKIPS and its last words in $failed.
step() {
  NEEDS_ROOT=$1 AS_ROOT=$2 CAN=$3
  shift 3
  : >"$SKIPS"
  failed="" skips_seen=0 needs_root_seen=0
  run_tests "tests (made up)" "$CT" "$@" >"$WORK/step.out" 2>&1
}
# expect WHAT STATUS WANT [TEXT...]: the step passed (WANT 0) or failed
# (WANT 1), and its list holds each TEXT.
expect() {
  local what="$1" got="$2" want="$3" t
  shift 3
  [ "$got" = 0 ] || got=1
  [ "$got" = "$want" ] || { fail "$what: the step ended with $got, not $want"; sed 's/^/    /' "$WORK/step.out" "$SKIPS"; }
  for t in "$@"; do grep -qF -- "$t" "$SKIPS" || fail "$what: the list does not say \"$t\""; done
}

step 0 0 1 -R '^(passes|pictures)$'
expect "a picture road" $? 0 "Probe.FeedsThePictures: for scripts/shots and the look check  [feeds the pictures, not counted]"
[ "$skips_seen" = 0 ] || fail "a picture road: counted $skips_seen skips"

step 0 0 1 -R '^skips$'
expect "a skip that could have run" $? 1 "Probe.Skips: a reason of its own  [COULD HAVE RUN HERE]"
[ "$failed" = "skipped but could have run: skips Probe.Skips" ] || fail "a skip that could have run: last words \"$failed\""

step 0 0 0 -R '^skips$'
expect "a skip where no namespaces can be made" $? 0 "[no namespaces here]"

step 0 0 1 -R '^(passes|skips)$' -LE nosan
expect "a program left out by its label" $? 0 "(the whole program): left out of this step (label nosan)  [not run here]"

step 0 0 1 -R '^bare_skip$'
expect "a skip without a reason" $? 1 "no reason recorded"

step 0 0 1 -R '^fails_and_skips$'
expect "a failure beside a skip" $? 1
case "$failed" in
  "fails_and_skips (Failed); skipped but could have run: fails_and_skips Probe.Skips") ;;
  *) fail "a failure beside a skip: last words \"$failed\"" ;;
esac

step 0 1 1 -R '^root$'
expect "root's test skipped by root" $? 1 "[COULD HAVE RUN HERE]"

# A user's step passes root's test over and keeps its list; root's run then
# runs that test alone.
step 0 0 1 -R '^(passes|root)$'
expect "root's test for another user" $? 0 "Probe.NeedsRoot: needs root: a loop device  [needs root]"
[ "$needs_root_seen" = 1 ] || fail "root's test for another user: $needs_root_seen counted as needing root"
grep -q "^root"$'\t'"Probe.NeedsRoot"$'\t' "$CT/check-skips.tsv" || fail "the step's list was not kept in its folder"
PROBE_AS_ROOT=1 step 1 1 1
expect "root's run of root's tests" $? 0
ran=$(sed -n 's/^\[ RUN      \] //p' "$CT/Testing/Temporary/LastTest.log" | paste -sd' ' -)
[ "$ran" = "Probe.NeedsRoot" ] || fail "root's run ran \"$ran\", not Probe.NeedsRoot alone"
[ ! -s "$SKIPS" ] || fail "root's run listed skips: $(cat "$SKIPS")"

# --- root of a user namespace (uid 0 over the caller's own ID alone) is not
# the machine's root.
if ! unshare -r true 2>/dev/null; then
  skip_case CheckSkips.RootOfAUserNamespaceIsNotTheMachinesRoot "no user namespace can be made here"
elif unshare -r bash -c 'source "$1/test_step.sh"; [ "$(id -u)" = 0 ] && skips_real_root' _ "$LIB"; then
  fail "root of a user namespace was taken for the machine's root"
fi

# --- scripts/check --needs-root on builds a user's check left: a copy of
# the check with its step library, and a PulseAudio that is not started.
OWNER=64001
make_tree() {  # the tree, its builds owned by OWNER
  local tree="$WORK/tree" b
  rm -rf "$tree"
  mkdir -p "$tree/scripts/lib"
  cp "$LIB/../check" "$tree/scripts/check"
  cp "$LIB/test_step.sh" "$LIB/namespaces" "$tree/scripts/lib/"
  printf 'pulse_start() { :; }\npulse_stop() { :; }\n' >"$tree/scripts/lib/pulse.sh"
  for b in build build-fuzz build-asan build-tsan; do
    mkdir -p "$tree/$b"
    {  # the TSan step runs its label alone
      ctest_entry passes Probe.Passes tsan
      ctest_entry root Probe.NeedsRoot:Probe.Passes tsan
    } >"$tree/$b/CTestTestfile.cmake"
    printf 'root\tProbe.NeedsRoot\tneeds root: a loop device\n' >"$tree/$b/check-skips.tsv"
  done
  chown -R "$OWNER:$OWNER" "$tree"
  chmod -R a+rX "$WORK"
}
if [ "$MACHINE_ROOT" != 1 ]; then
  skip_case CheckNeedsRoot.OnlyRootRunsOnlyTheTestsThatNeedRootAndGivesTheBuildsBack \
    "${SKIPS_NEEDS_ROOT}it runs scripts/check --needs-root as root and as another user"
else
  make_tree
  out="$WORK/needs-root.out"
  if setpriv --reuid=$OWNER --regid=$OWNER --clear-groups "$WORK/tree/scripts/check" --needs-root >"$out" 2>&1; then
    fail "--needs-root ran for another user"
  fi
  grep -q "only the machine's root" "$out" || fail "--needs-root for another user did not say why it refused"
  [ -z "$(find "$WORK/tree" -name Testing)" ] || fail "--needs-root for another user ran tests"
  PROBE_AS_ROOT=1 CORVANE_JOBS=2 "$WORK/tree/scripts/check" --needs-root >"$out" 2>&1 ||
    { fail "--needs-root as root failed"; sed 's/^/    /' "$out"; }
  grep -q "the 3 test(s) that need root passed as root" "$out" || fail "--needs-root did not run the three steps' tests"
  grep -qE "=== (dependencies|build)" "$out" && fail "--needs-root installed or built"
  san=build-asan
  command -v clang++ >/dev/null && san=build-fuzz
  for b in build "$san" build-tsan; do
    ran=$(sed -n 's/^\[ RUN      \] //p' "$WORK/tree/$b/Testing/Temporary/LastTest.log" 2>/dev/null | paste -sd' ' -)
    [ "$ran" = "Probe.NeedsRoot" ] || fail "--needs-root ran \"$ran\" in $b, not Probe.NeedsRoot alone"
  done
  left=$(find "$WORK/tree" ! -uid $OWNER | head -n 3)
  [ -z "$left" ] || fail "--needs-root left files of root's in the user's builds: $left"
fi

# The lines of ctest's log that name failed tests.
printf 'The following tests did not run:\n\t  3 - a (Skipped)\n\nThe following tests FAILED:\n\t  2 - b (Failed)\n\t  4 - c d (Timeout)\nErrors while running CTest\n' >"$WORK/log"
[ "$(ctest_failed "$WORK/log")" = "b (Failed), c d (Timeout)" ] || fail "ctest_failed read \"$(ctest_failed "$WORK/log")\""

[ "$fails" = 0 ] || { echo "$fails case(s) failed"; exit 1; }
skip_end
echo "all cases held"
