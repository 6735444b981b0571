#!/usr/bin/env bash
# Runs the page tests in headless Chromium (playwright-core from npm, Debian's chromium).
set -euo pipefail
cd "$(dirname "$0")/../tests/page"
[ -f package.json ] || { echo "no page tests"; exit 0; }
if [ ! -d node_modules ] || [ package.json -nt node_modules ]; then
  npm install --no-audit --no-fund --loglevel=error
  touch node_modules
fi
node --test --test-concurrency=4 ./*.test.mjs
