#!/bin/sh
# Builds the callback-payload fuzzer with clang's libFuzzer and runs it for a bounded time.
# Usage: tests/fuzz/run.sh [seconds]   (default 30). Exits non-zero when the fuzzer finds a
# crash, a sanitizer report or a broken invariant; the input is kept in $FUZZ_OUT.
set -eu

seconds="${1:-30}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz}"
cxx="${CXX_FUZZ:-clang++}"
mkdir -p "$out/corpus"

"$cxx" -std=c++20 -g -O1 -Wall -Wextra -fno-omit-frame-pointer \
  -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined \
  -I"$root" \
  "$root/tests/fuzz/callback_payload_fuzz.cc" \
  "$root/backend/src/callback_link.cc" \
  "$root/backend/src/window_handlers.cc" \
  "$root"/backend/src/url/*.cc \
  "$root"/shell/url/*.cc \
  "$root/shell/utf8.cc" \
  $(pkg-config --cflags --libs icu-uc) \
  -o "$out/callback_payload_fuzz"

cp -n "$root"/tests/fuzz/seeds/* "$out/corpus/" 2>/dev/null || true

"$out/callback_payload_fuzz" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
  -dict="$root/tests/fuzz/callback_payload.dict" -artifact_prefix="$out/" \
  -print_final_stats=1 "$out/corpus"
