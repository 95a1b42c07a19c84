#!/usr/bin/env bash
# Installs what is needed, builds every target and starts the client with the given options
# (none: the client as a player starts it).
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/install-deps.sh
bash scripts/build.sh
exec build/src/client/kestrelmoor "$@"
