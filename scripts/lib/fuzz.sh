# The fuzz build and one libFuzzer run, shared by scripts/check (short smoke
# runs) and scripts/fuzz (long runs with kept corpora). Needs clang.
#   fuzz_build JOBS [TARGET]    configures and builds build-fuzz/ (TARGET: fuzzers,
#                               the fuzz targets only, or all, which adds the
#                               tests for their run under ASan/UBSan)
#   fuzz_targets                the targets' names, one a line
#   fuzz_run NAME SECONDS WORK LOG [libFuzzer options...]
#                               runs NAME for SECONDS on WORK/corpus/NAME (new
#                               inputs are added there; the committed seeds are
#                               read, never written), findings into
#                               WORK/findings/NAME/, all output into LOG;
#                               returns the fuzzer's status
#   fuzz_stats LOG              "runs cov_start cov_end" of a finished run

# Loopback only, as for the tests.
if ! declare -F confined >/dev/null; then
  confined() { "$ROOT/scripts/lib/confined" "$@"; }
fi

# The allocator keeps the memory it frees instead of handing it back to the
# system every 5 s, and a freed block waits in a 4 MB quarantine instead of
# 256 MB (far more than one input frees, so a use after free is still
# caught): fresh pages, each a page fault, had been most of a run's time.
# Options given by the caller win.
FUZZ_ASAN_OPTIONS="quarantine_size_mb=4:allocator_release_to_os_interval_ms=-1${ASAN_OPTIONS:+:$ASAN_OPTIONS}"

fuzz_build() {
  local jobs="$1" target="${2:-fuzzers}"
  CC=clang CXX=clang++ cmake -S "$ROOT" -B "$ROOT/build-fuzz" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DCORVANE_FUZZ=ON -DCORVANE_BENCH=OFF -DCORVANE_LIBS_ONLY=OFF >/dev/null
  cmake --build "$ROOT/build-fuzz" -j "$jobs" --target "$target"
}

fuzz_targets() { grep -v '^$' "$ROOT/build-fuzz/fuzzers.txt"; }

fuzz_run() {
  local name="$1" seconds="$2" work="$3" log="$4"
  shift 4
  local seeds="$ROOT/tests/fuzz/corpus/$name" dict="$ROOT/tests/fuzz/dict/$name.dict"
  local corpus="$work/corpus/$name" findings="$work/findings/$name"
  mkdir -p "$corpus" "$findings"
  local args=(-max_total_time="$seconds" -print_final_stats=1 -close_fd_mask=1
              -artifact_prefix="$findings/" "$@")
  [ -f "$dict" ] && args+=(-dict="$dict")
  local dirs=("$corpus")
  [ -d "$seeds" ] && dirs+=("$seeds")
  # The libraries' debug lines would only slow the runs down.
  ASAN_OPTIONS="$FUZZ_ASAN_OPTIONS" CORVANE_QUIET=1 confined "$ROOT/build-fuzz/fuzz-bin/$name" "${args[@]}" "${dirs[@]}" >"$log" 2>&1
}

# Reads both the plain output and that of -fork=N (lines "#RUNS: cov: ...").
fuzz_stats() {
  local log="$1"
  awk '
    function cov() { for (i = 1; i <= NF; i++) if ($i == "cov:") return $(i + 1); return "" }
    /INITED cov:/ { start = cov() }
    /^#[0-9]+: cov: / { if (start == "") start = cov(); end = cov(); n = substr($1, 2); sub(":", "", n); runs = n }
    /^#[0-9]+\t/ && / cov: / && !/INITED/ { end = cov() }
    /stat::number_of_executed_units:/ { runs = $2 }
    END { if (end == "") end = start; printf "%s %s %s\n", runs + 0, start + 0, end + 0 }
  ' "$log"
}
