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
