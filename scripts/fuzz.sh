#!/usr/bin/env bash
# The fuzz targets of fuzz/ (libFuzzer with AddressSanitizer and UBSan, built with clang 15).
#
#   scripts/fuzz.sh build                      build every target into build/fuzz
#   scripts/fuzz.sh run [options] [target...]  fuzz the targets (default: all), one after another
#       --time SECONDS    per target (default 600)          --runs N   per worker, instead of time
#       --jobs N          parallel workers (default: nproc)  --seed N   first worker's seed
#   scripts/fuzz.sh merge [target...]          add to fuzz/corpus/<target> the inputs of a run that
#                                              reach further (minimised: libFuzzer's -merge=1)
#   scripts/fuzz.sh check <target> <runs> <seed> replay the target's corpus, then a fixed run
#
# New inputs go to build/fuzz/corpus/<target> (seeded from fuzz/corpus/<target>, which stays as
# it is until a merge); crashes, hangs and sanitizer reports go to build/fuzz/findings/<target>/
# (a leak the XML target finds comes with the inputs since its last leak check, in a folder
# leak-window-*). Keep every crashing input in fuzz/corpus/<target>/ once the parser is fixed.
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${FUZZ_BUILD_DIR:-$root/build/fuzz}
export ASAN_OPTIONS=${ASAN_OPTIONS:-abort_on_error=1:detect_stack_use_after_return=1:symbolize=1}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}
export ASAN_SYMBOLIZER_PATH=${ASAN_SYMBOLIZER_PATH:-/usr/bin/llvm-symbolizer-15}

targets() { grep -vE '^\s*(#|$)' "$root/fuzz/targets.txt" | awk '{print $1}'; }
limits() {  # <target> -> "max_len timeout rss_mb dict test_runs"
  awk -v t="$1" '$1 == t {print $2, $3, $4, $5, $6}' "$root/fuzz/targets.txt"
}
flags() {  # <target>: the target's limits as libFuzzer flags
  read -r max_len timeout rss dict _ < <(limits "$1")
  # Six times the hang limit: on a shared, busy machine (and niced) a worker can be stalled for
  # seconds, which is not a hang of the parser; a real hang still ends the run.
  local out="-max_len=$max_len -timeout=$((timeout * 6)) -rss_limit_mb=$rss -malloc_limit_mb=$rss"
  [ "$dict" != "-" ] && out+=" -dict=$root/fuzz/$dict"
  echo "$out"
}

build() {
  CC=clang-15 CXX=clang++-15 cmake -S "$root/fuzz" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE= \
    -DPython3_EXECUTABLE=/usr/bin/python3 >/dev/null &&
    cmake --build "$build" --parallel "${FUZZ_BUILD_JOBS:-$(nproc)}"
}

check() {  # <target> <runs> <seed>
  local t=$1 runs=$2 seed=$3 bin="$build/fuzz_$1" work
  [ -x "$bin" ] || { echo "no fuzz target $t in $build (run: scripts/fuzz.sh build)"; return 1; }
  work=$(mktemp -d)
  # Every corpus input once, each on its own, so a regression names its input. A leak the XML
  # target finds there comes with the whole corpus as its window: a second replay with a leak
  # check after each input names the one that leaked.
  "$bin" $(flags "$t") -runs=1 -artifact_prefix="$work/" "$root/fuzz/corpus/$t"/*
  local status=$?
  if [ $status -ne 0 ] && compgen -G "$work/leak-window-*" >/dev/null; then
    echo "=== a leak: the corpus again, with a leak check after each input"
    XML_FUZZ_LEAK_EVERY=1 "$bin" $(flags "$t") -runs=1 -artifact_prefix="$work/" \
      "$root/fuzz/corpus/$t"/*
  fi
  # Then a fixed, repeatable run from the corpus; new inputs go to a scratch folder.
  if [ $status -eq 0 ]; then
    mkdir "$work/new"
    "$bin" $(flags "$t") -seed="$seed" -runs="$runs" -print_final_stats=1 \
      -artifact_prefix="$work/" "$work/new" "$root/fuzz/corpus/$t"
    status=$?
  fi
  if [ $status -ne 0 ]; then
    mkdir -p "$build/findings/$t" && cp -r "$work"/crash-* "$work"/leak-* "$work"/timeout-* "$work"/oom-* \
      "$build/findings/$t/" 2>/dev/null
  fi
  rm -rf "$work"
  return $status
}

run() {
  local time=600 runs="" jobs seed=1 selected=()
  jobs=$(nproc)
  while [ $# -gt 0 ]; do
    case $1 in
      --time) time=$2; shift 2 ;;
      --runs) runs=$2; shift 2 ;;
      --jobs) jobs=$2; shift 2 ;;
      --seed) seed=$2; shift 2 ;;
      -*) echo "unknown option $1"; return 2 ;;
      *) selected+=("$1"); shift ;;
    esac
  done
  [ ${#selected[@]} -eq 0 ] && mapfile -t selected < <(targets)
  local status=0
  for t in "${selected[@]}"; do
    [ -n "$(limits "$t")" ] || { echo "unknown target $t"; return 2; }
    local corpus="$build/corpus/$t" findings="$build/findings/$t" logs="$build/logs/$t"
    mkdir -p "$corpus" "$findings" "$logs"
    local budget="-max_total_time=$time"
    [ -n "$runs" ] && budget="-runs=$runs"
    echo "=== $t: $([ -n "$runs" ] && echo "$runs runs" || echo "$time s") per worker, $jobs workers"
    # One process a worker, each with its own seed, sharing the corpus folder; each logs to a
    # file, and the summary is the last status line of each.
    rm -f "$logs"/fuzz-*.log
    # Workers write every input that adds a feature, so a long run leaves tens of thousands of
    # files, and each worker lists the folder again at every reload: start from its minimised form.
    if [ "$(ls "$corpus" | wc -l)" -gt 2000 ]; then
      rm -rf "$corpus.min" && mkdir "$corpus.min"
      if "$build/fuzz_$t" $(flags "$t") -merge=1 "$corpus.min" "$corpus" >"$logs/minimise.log" 2>&1; then
        rm -rf "$corpus" && mv "$corpus.min" "$corpus"
        echo "$t: corpus of the last runs minimised to $(ls "$corpus" | wc -l) inputs"
      else
        rm -rf "$corpus.min"
        echo "$t: the corpus could not be minimised (see $logs/minimise.log); the run starts from all of it"
      fi
    fi
    local began=$SECONDS i pids=()
    trap 'kill "${pids[@]}" 2>/dev/null' INT TERM
    for ((i = 0; i < jobs; i++)); do
      # The workers share what they find through the corpus folder, read again every 30 s.
      "$build/fuzz_$t" $(flags "$t") $budget -seed=$((seed + i)) -reload=30 -print_final_stats=1 \
        -artifact_prefix="$findings/" "$corpus" "$root/fuzz/corpus/$t" >"$logs/fuzz-$i.log" 2>&1 &
      pids+=($!)
    done
    for i in "${pids[@]}"; do wait "$i" || status=1; done
    trap - INT TERM
    local execs=0 cov_start=0 cov_end=0
    for log in "$logs"/fuzz-*.log; do
      local n c0 c
      n=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' | tail -1)
      c0=$(grep -oE 'INITED cov: [0-9]+' "$log" | head -1 | grep -oE '[0-9]+')
      c=$(grep -oE 'cov: [0-9]+' "$log" | tail -1 | grep -oE '[0-9]+')
      execs=$((execs + ${n:-0}))
      [ "${c0:-0}" -gt "$cov_start" ] && cov_start=$c0
      [ "${c:-0}" -gt "$cov_end" ] && cov_end=$c
    done
    # A slow input (libFuzzer keeps those over 10 s as slow-unit-*) is no failure: on a busy
    # machine it is mostly a stalled worker; replaying it tells.
    echo "$t: $execs executions in $((SECONDS - began)) s, coverage $cov_start edges at start, $cov_end at end," \
      "$(ls "$corpus" | wc -l) corpus inputs, $(ls "$findings" | grep -vc '^slow-unit-') findings and" \
      "$(ls "$findings" | grep -c '^slow-unit-') slow inputs in $findings"
  done
  return $status
}

merge() {  # [target...]: what the runs found that the kept corpus does not reach, minimised
  local selected=("$@") t
  [ ${#selected[@]} -eq 0 ] && mapfile -t selected < <(targets)
  for t in "${selected[@]}"; do
    [ -d "$build/corpus/$t" ] || continue
    local before
    before=$(ls "$root/fuzz/corpus/$t" | wc -l)
    mkdir -p "$build/logs"
    "$build/fuzz_$t" $(flags "$t") -merge=1 "$root/fuzz/corpus/$t" "$build/corpus/$t" >"$build/logs/merge-$t.log" 2>&1 ||
      { echo "$t: merge failed (see $build/logs/merge-$t.log)"; return 1; }
    echo "$t: $before corpus inputs, $(ls "$root/fuzz/corpus/$t" | wc -l) after the merge" \
      "($(du -sk "$root/fuzz/corpus/$t" | cut -f1) KiB)"
  done
}

cmd=${1:-}
shift || true
case $cmd in
  build) build ;;
  run) build && run "$@" ;;
  merge) merge "$@" ;;
  check) check "$@" ;;
  targets) targets ;;
  *) sed -n '2,16p' "$0"; exit 2 ;;
esac
