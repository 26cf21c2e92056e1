#!/bin/sh
# The whole test command (the README's, and CI's through .ci/run):
#
#   1. release  RelWithDebInfo build of everything, the full suite (ctest -j2);
#   2. asan     AddressSanitizer + UndefinedBehaviorSanitizer build of the
#               library, simulator, tools and tests (no benchmarks) in
#               build-asan/, the full suite;
#   3. tsan     ThreadSanitizer build in build-tsan/, the concurrency tests;
#   4. tsa      the library built with clang's thread-safety analysis in
#               build-tsa/.
#
# The builds use Ninja when it is installed (scripts/deps.sh installs it);
# the sanitizer and analysis builds compile their files in batches (see
# sanitized_build below).
#
# Which tests are concurrency tests: every test suite whose name begins
# with one of the words in TSAN_SUITES below (LinkTest, SessionTest,
# LogStreamOverLink, HostileBox, ...). A new suite joins by its name: call
# it Keepalive..., Reconnect..., Registry..., EventStream... and so on.
#
# Each step's wall time is printed as it ends and summed up at the end.
# CHECK_STEPS="asan tsan" runs only those steps (the default is all four).
# ccache is used when it is installed. Run from anywhere; needs the
# packages scripts/deps.sh installs.
set -eu
cd "$(dirname "$0")/.."

TSAN_SUITES="Link|Session|Stream|LogStream|Registry|Catch|Keepalive|Reconnect|Restart|Hostile|TimerQueue|MemoryLink|PtyHost|BoundedQueue|Channel|OneSlot|PendingMap"
tsan_regex="(^|/)($TSAN_SUITES)[A-Za-z0-9_]*\\."

launcher=""
if command -v ccache >/dev/null 2>&1; then
  launcher="-DCMAKE_CXX_COMPILER_LAUNCHER=ccache -DCMAKE_C_COMPILER_LAUNCHER=ccache"
fi

# Ninja keeps both cores busy to the end of a build, which make does not.
generator="Unix Makefiles"
if command -v ninja >/dev/null 2>&1; then
  generator="Ninja"
fi

# cmake -S . -B DIR with the chosen generator, starting DIR afresh when an
# earlier run configured it with another one.
configure() {
  dir=$1
  shift
  if [ -f "$dir/CMakeCache.txt" ] &&
    ! grep -qx "CMAKE_GENERATOR:INTERNAL=$generator" "$dir/CMakeCache.txt"; then
    rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
  fi
  cmake -S . -B "$dir" -G "$generator" "$@"
}

summary=""
step() {
  name=$1
  shift
  echo "==> $name"
  start=$(date +%s)
  if "$@"; then rc=0; else rc=$?; fi
  took=$(($(date +%s) - start))
  summary="$summary$(printf '%-8s %5d s  %s' "$name" "$took" "$([ $rc -eq 0 ] && echo ok || echo FAILED)")
"
  echo "==> $name: $took s"
  if [ $rc -ne 0 ]; then
    printf '\nstep times:\n%s' "$summary"
    exit $rc
  fi
}

# Line tables (-g1) are enough for the stack traces a failing test prints and
# save about a quarter of the compile time of full debug information.
release() {
  # shellcheck disable=SC2086
  configure build -DCMAKE_BUILD_TYPE=RelWithDebInfo $launcher \
    -DCMAKE_C_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" \
    -DCMAKE_CXX_FLAGS_RELWITHDEBINFO="-O2 -g1 -DNDEBUG" &&
    cmake --build build -j2 &&
    ctest --test-dir build --output-on-failure -j2
}

# Sanitizer builds: -Og with line tables compiles the instrumented code in
# less than half the time -O1 -g takes, and still runs it quickly;
# benchmarks are left out. Every target is compiled in batches of files
# (a unity build), which parses the shared headers once per batch; the
# release build keeps one file per compiler run, so each file is still
# shown to compile on its own. An instrumented test program takes about
# 0.3 s to start, so each process runs a whole GoogleTest suite; the
# release build keeps one process per test.
sanitized_build() {
  dir=$1
  flags=$2
  # shellcheck disable=SC2086
  configure "$dir" -DCMAKE_BUILD_TYPE=Debug -DTAVRIN_BUILD_BENCH=OFF $launcher \
    -DCMAKE_UNITY_BUILD=ON -DTAVRIN_TESTS_PER_SUITE=ON \
    -DCMAKE_C_FLAGS_DEBUG="-Og -g1" -DCMAKE_CXX_FLAGS_DEBUG="-Og -g1" \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags -DTAVRIN_SANITIZED=1" \
    -DCMAKE_EXE_LINKER_FLAGS="$flags" -DCMAKE_SHARED_LINKER_FLAGS="$flags"
}

# The options hold for the build too: it lists the tests by running the
# test programs. umockdev-wrapper preloads its library ahead of the ASan
# runtime, hence verify_asan_link_order=0.
asan() (
  export ASAN_OPTIONS=verify_asan_link_order=0:detect_stack_use_after_return=1:strict_string_checks=1
  export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
  sanitized_build build-asan \
    "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer" &&
    cmake --build build-asan -j2 &&
    ctest --test-dir build-asan --output-on-failure -j2
)

tsan() (
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  sanitized_build build-tsan "-fsanitize=thread -fno-omit-frame-pointer" &&
    cmake --build build-tsan -j2 --target tavrin_tests tavrin_hostile_tests &&
    ctest --test-dir build-tsan --output-on-failure -j2 -R "$tsan_regex"
)

tsa() {
  # The analysis runs in the front end: no optimiser, no debug information,
  # and files in batches, since parsing is nearly all of the time.
  # shellcheck disable=SC2086
  CC=clang CXX=clang++ configure build-tsa -DTAVRIN_CLANG_THREAD_SAFETY=ON \
    -DTAVRIN_BUILD_TESTS=OFF -DTAVRIN_BUILD_BENCH=OFF $launcher -DCMAKE_UNITY_BUILD=ON \
    -DCMAKE_BUILD_TYPE=Debug -DCMAKE_C_FLAGS_DEBUG=-O0 -DCMAKE_CXX_FLAGS_DEBUG=-O0 &&
    cmake --build build-tsa -j2 --target tavrin
}

# CHECK_STEPS picks some of the steps (for example CHECK_STEPS="asan tsan").
for s in ${CHECK_STEPS:-release asan tsan tsa}; do
  case $s in
    release | asan | tsan | tsa) step "$s" "$s" ;;
    *) echo "unknown step $s" >&2; exit 2 ;;
  esac
done
printf '\nstep times:\n%s' "$summary"
