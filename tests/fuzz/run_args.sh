#!/usr/bin/env bash
# Builds the argument-reader fuzzer with libFuzzer and AddressSanitizer and runs it for a
# bounded time: run_args.sh [seconds] (default 30). Exits non-zero when it finds a crash.
set -euo pipefail

seconds="${1:-30}"
root="$(cd "$(dirname "$0")/../.." && pwd)"
out="${FUZZ_OUT:-$root/build/fuzz/args}"
mkdir -p "$out/corpus" "$out/artifacts"

clang++-14 -std=c++20 -g -O1 -Wall -Wextra -Werror -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=all \
  -I"$root" \
  "$root/tests/fuzz/args_fuzz.cc" "$root/shell/args.cc" \
  "$root/backend/src/commands/command_args.cc" \
  -o "$out/args_fuzz"

# A few seeds in the shapes the page sends.
seed() { printf '%s' "$2" > "$out/corpus/seed_$1"; }
seed badge $'set_badge\n{"count":5}'
seed overlay $'set_overlay\n{"rgba":[0,255],"width":1,"height":1,"clear":false}'
seed request $'ck_request\n{"method":"POST","url":"https://x/y","body":"{}"}'
seed signin $'sign_in\n{"authUrl":"https://idmsa.example/"}'
seed raw $'set_badge\nnot json'

"$out/args_fuzz" -max_total_time="$seconds" -artifact_prefix="$out/artifacts/" "$out/corpus"
