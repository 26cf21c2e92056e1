#!/bin/sh
# Builds the libFuzzer targets with clang (in build-fuzz/) and fuzzes each
# for SECONDS seconds, one after the other, starting from its seed corpus
# in fuzz/corpus/<target>/. What the fuzzer learns goes to
# build-fuzz/corpus/<target>/; a crashing input is written to
# build-fuzz/findings/<target>/ and the script fails at the end.
#
#   sh scripts/fuzz.sh SECONDS [TARGET...]
#
# JOBS=2 runs two targets at a time, each under nice -n 19 (NICE=0 to
# change that). Each target's last status line
# (executions, coverage) is printed when it finishes.
set -eu
cd "$(dirname "$0")/.."
seconds=${1:?usage: scripts/fuzz.sh SECONDS [TARGET...]}
shift
jobs=${JOBS:-1}
# The fuzzers yield the CPU to builds and tests running beside them.
niceness=${NICE:-19}

# Every target fuzz/targets.cmake lists, in its order.
all=$(sed -n 's/^  \(fuzz_[a-z0-9_]*\).*/\1/p' fuzz/targets.cmake)
targets=${*:-$all}

launcher=""
command -v ccache >/dev/null 2>&1 && launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DTAVRIN_BUILD_FUZZ=ON -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF $launcher >/dev/null
# shellcheck disable=SC2086
cmake --build build-fuzz -j2 --target $targets

run_one() {
  t=$1
  mkdir -p "build-fuzz/corpus/$t" "build-fuzz/findings/$t"
  log="build-fuzz/findings/$t.log"
  # -timeout: an input still running after 120 s is a hang and a finding
  # (libFuzzer's own 20 minutes would outlast the run); a fuzzer starved
  # by builds beside it has been seen to take 50 s for one input.
  if nice -n "$niceness" "build-fuzz/fuzz/$t" -max_total_time="$seconds" -timeout=120 \
      -print_final_stats=1 \
      -artifact_prefix="build-fuzz/findings/$t/" \
      "build-fuzz/corpus/$t" "fuzz/corpus/$t" >"$log" 2>&1; then
    result=ok
  else
    result=FAILED
  fi
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  echo "$t: $result, ${execs:-?} executions in ${seconds}s ($log)"
  [ "$result" = ok ]
}

status=0
running=0
pids=""
for t in $targets; do
  run_one "$t" &
  pids="$pids $!"
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    for p in $pids; do wait "$p" || status=1; done
    pids=""
    running=0
  fi
done
for p in $pids; do wait "$p" || status=1; done
exit "$status"
