#!/usr/bin/env bash
# Installs what is needed, builds every target and runs every test, then the short fuzz runs.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
jobs=$(nproc)
ctest --test-dir build --output-on-failure -j "$jobs"
if [ -d tests/fuzz ]; then
  bash scripts/fuzz.sh
fi
