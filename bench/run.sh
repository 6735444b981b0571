#!/bin/bash
# `make bench`: the whole-program benchmarks (memory, first paint, refresh, idle CPU) and the
# relay benchmark, each printing its figures as ratios against references run alongside.
# Usage: bash bench/run.sh <build dir> [options of bench/bench_app.py]
set -u
build="${1:-build}"
shift || true
here="$(cd "$(dirname "$0")" && pwd)"
status=0

if [ ! -x "$build/tests/app/quillbox-test" ]; then
  echo "bench: expected the test build at $build/tests/app/quillbox-test (make build)" >&2
  exit 1
fi
# The bare engine window, the memory figure's floor, is built here too.
if ! cmake --build "$build" --target bench_bare_engine >/dev/null 2>&1; then
  echo "bench: the bare engine window did not build (cmake --build $build --target bench_bare_engine)" >&2
fi
# The fake service listens on the port compiled into this build's test programs.
if [ -z "${QUILLBOX_TEST_PORT:-}" ] && [ -f "$build/CMakeCache.txt" ]; then
  QUILLBOX_TEST_PORT="$(sed -n 's/^QUILLBOX_TEST_PORT:[A-Z]*=//p' "$build/CMakeCache.txt")"
  [ -n "$QUILLBOX_TEST_PORT" ] && export QUILLBOX_TEST_PORT
fi
# The page-call benchmark's programs are left out of the default build, like the relay's.
cmake --build "$build" --target quillbox-bench-calls bench_bare_reply >/dev/null 2>&1 ||
  echo "== page-call programs: not built (cmake --build $build --target quillbox-bench-calls" \
    "bench_bare_reply)"
# The https program of the refresh and idle figures, in a build with the test root.
if grep -q '^QUILLBOX_TEST_ROOT:BOOL=ON$' "$build/CMakeCache.txt" 2>/dev/null; then
  cmake --build "$build" --target quillbox-bench-tls >/dev/null 2>&1 ||
    echo "== https program: not built (cmake --build $build --target quillbox-bench-tls)"
fi
/usr/bin/python3 "$here/bench_app.py" --build "$build" "$@" || status=1

# The relay benchmark is left out of the default build; build it here.
if cmake --build "$build" --target bench_relay >/dev/null 2>&1 && [ -x "$build/bench/bench_relay" ]; then
  echo "== relay against plain libcurl"
  "$build/bench/bench_relay" || status=1
else
  echo "== relay benchmark: not built (cmake --build $build --target bench_relay)"
fi
exit $status
