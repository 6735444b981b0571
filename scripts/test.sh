#!/usr/bin/env bash
# Runs every test: unit tests, whole-program tests and page tests.
set -uo pipefail
build=${1:-build}
status=0
(cd "$build" && ctest --output-on-failure -j "$(nproc)" -L unit) || status=1
(cd "$build" && ctest --output-on-failure -j 2 -L app) || status=1
bash scripts/page-test.sh || status=1
exit $status
