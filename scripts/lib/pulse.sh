# Starts a private PulseAudio daemon with a null sink, for the audio tests.
# Sets PULSE_SERVER so the tests reach only this daemon. Harmless when
# pulseaudio is missing: the audio tests then skip themselves.
pulse_start() {
  if ! command -v pulseaudio >/dev/null; then return 0; fi
  export CORVANE_PULSE_DIR
  CORVANE_PULSE_DIR="$(mktemp -d /tmp/corvane-pulse.XXXXXX)"
  export XDG_RUNTIME_DIR="$CORVANE_PULSE_DIR" HOME="${HOME:-$CORVANE_PULSE_DIR}"
  local sock="$CORVANE_PULSE_DIR/native"
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=yes \
    --use-pid-file=no --system=no \
    -L "module-native-protocol-unix socket=$sock auth-anonymous=1" \
    -L "module-null-sink sink_name=corvane_null rate=48000" \
    --log-target=file:"$CORVANE_PULSE_DIR/log" >/dev/null 2>&1 &
  CORVANE_PULSE_PID=$!
  export PULSE_SERVER="unix:$sock" CORVANE_PULSE_SINK=corvane_null
  for _ in $(seq 1 50); do
    [ -S "$sock" ] && return 0
    sleep 0.1
  done
  echo "pulse: daemon did not start; audio tests will skip" >&2
  unset PULSE_SERVER CORVANE_PULSE_SINK
}
pulse_stop() {
  if [ -n "${CORVANE_PULSE_PID:-}" ]; then
    kill "$CORVANE_PULSE_PID" 2>/dev/null || true
    wait "$CORVANE_PULSE_PID" 2>/dev/null || true
  fi
  [ -n "${CORVANE_PULSE_DIR:-}" ] && rm -rf "$CORVANE_PULSE_DIR"
  return 0
}
