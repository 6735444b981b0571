#!/usr/bin/env bash
# Runs every test: unit tests, whole-program tests, page tests, the unit tests again under
# AddressSanitizer+UndefinedBehaviorSanitizer and (the concurrent ones) ThreadSanitizer, and
# each fuzz target for a bounded time. Any failure or sanitizer report fails the run.
set -uo pipefail
build=${1:-build}
jobs=$(nproc)
failed=()

step() {
  local name=$1
  shift
  echo "=== $name"
  local start=$SECONDS
  if ! "$@"; then
    failed+=("$name")
  fi
  echo "=== $name: $((SECONDS - start)) s"
}

sanitizer_build() {
  local dir=$1
  shift
  cmake -S . -B "$dir" -DCMAKE_BUILD_TYPE=Debug -DQUILLBOX_WERROR=ON -DQUILLBOX_TEST_ROOT=ON "$@" \
    >/dev/null &&
    cmake --build "$dir" --target unit_tests -j "$jobs"
}

step "unit tests" bash -c "cd '$build' && ctest --output-on-failure -j $jobs -L unit"
step "whole-program tests" bash -c "cd '$build' && ctest --output-on-failure -j 2 -L app"
step "page tests" bash scripts/page-test.sh
step "package" bash tests/packaging/check_package.sh "$build"

export ASAN_OPTIONS=detect_leaks=1:abort_on_error=1
export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
step "unit tests under ASan+UBSan" bash -c \
  "$(declare -f sanitizer_build); sanitizer_build '$build-asan' -DQUILLBOX_SANITIZE=ON && '$build-asan/tests/unit/unit_tests' --gtest_brief=1"
export TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:suppressions=$PWD/tests/unit/tsan.supp"
step "concurrent unit tests under TSan" bash -c \
  "$(declare -f sanitizer_build); sanitizer_build '$build-tsan' -DQUILLBOX_TSAN=ON && '$build-tsan/tests/unit/unit_tests' --gtest_brief=1 --gtest_filter='$(cat tests/unit/concurrent_suites.txt 2>/dev/null | paste -sd: -)'"

for fuzz in tests/fuzz/run*.sh; do
  [ -f "$fuzz" ] || continue
  step "fuzz $(basename "$fuzz")" bash "$fuzz" 20
done

if [ ${#failed[@]} -gt 0 ]; then
  printf 'FAILED: %s\n' "${failed[@]}"
  exit 1
fi
echo "all test steps passed"
