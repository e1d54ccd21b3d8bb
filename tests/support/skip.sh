# skip_test REASON...: ends a test script as skipped (exit 77, which ctest
# counts as a skip), its reason appended to the file CORVANE_SKIPS names
# (scripts/check lists them; tests/support/skips.h for the kinds). The
# test's name comes from CORVANE_TEST, which its CMake entry sets.
skip_test() {
  local reason="$*"
  echo "skip: $reason"
  reason="${reason//[$'\n\t\r']/ }"  # one line of the list
  if [ -n "${CORVANE_SKIPS:-}" ]; then
    printf '%s\t-\t%s\n' "${CORVANE_TEST:-$(basename "$0")}" "$reason" >>"$CORVANE_SKIPS"
  fi
  exit 77
}

# skip_case NAME REASON...: records one case of a test script as skipped
# (NAME in the place of a test's name, so scripts/check --needs-root can
# pick it by its reason) and goes on; skip_end then ends the script as
# skipped when a case was.
skip_case() {
  local name="$1" reason
  shift
  reason="$*"
  echo "skip: $name: $reason"
  reason="${reason//[$'\n\t\r']/ }"
  if [ -n "${CORVANE_SKIPS:-}" ]; then
    printf '%s\t%s\t%s\n' "${CORVANE_TEST:-$(basename "$0")}" "$name" "$reason" >>"$CORVANE_SKIPS"
  fi
  SKIPPED_CASES=1
}
skip_end() { [ -z "${SKIPPED_CASES:-}" ] || exit 77; }
