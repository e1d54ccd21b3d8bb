# wait_for LIMIT_SECONDS WHAT COMMAND...: polls until COMMAND succeeds; when
# the limit passes, the sourcing script's fail() says what did not come.
wait_for() {
  local limit=$1 what=$2; shift 2
  local end=$((SECONDS + limit))
  until "$@"; do
    [ $SECONDS -lt $end ] || fail "no $what within ${limit}s"
    sleep 0.2
  done
}
