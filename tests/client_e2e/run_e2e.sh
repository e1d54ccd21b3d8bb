#!/usr/bin/env bash
# Runs the end-to-end walk with a PulseAudio daemon of its own (null sink)
# inside a network namespace that holds only loopback.
set -u
ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)"
# shellcheck source=/dev/null
source "$ROOT/scripts/lib/pulse.sh"
unset PULSE_SERVER CORVANE_PULSE_SINK
pulse_start
trap pulse_stop EXIT
"$ROOT/scripts/lib/confined" "$@"
