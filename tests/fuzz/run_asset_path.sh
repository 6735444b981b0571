#!/usr/bin/env bash
# Builds the page-path fuzz target with libFuzzer and runs it for a bounded time (seconds).
set -euo pipefail
seconds=${1:-30}
root=$(cd "$(dirname "$0")/../.." && pwd)
out=${FUZZ_BUILD_DIR:-$root/build-fuzz}
mkdir -p "$out/asset_path_corpus"
clang++ -std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -I"$root" \
  $(pkg-config --cflags libbrotlidec libbrotlienc) \
  "$root/tests/fuzz/asset_path_fuzz.cc" "$root/shell/asset_serving.cc" "$root/shell/utf8.cc" \
  "$root/shell/page_table.cc" $(pkg-config --libs libbrotlidec libbrotlienc) -o "$out/asset_path_fuzz"
"$out/asset_path_fuzz" -max_total_time="$seconds" -artifact_prefix="$out/" -print_final_stats=0 "$out/asset_path_corpus"
