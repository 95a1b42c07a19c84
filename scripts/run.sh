#!/usr/bin/env bash
# Installs what is needed, builds every target and starts the client with the given options
# (none: the client as a player starts it). The client runs in the caller's directory, so relative
# paths (--screenshot out/x.bmp) and the default data folder land where the caller stands.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
(cd "$root" && bash scripts/install-deps.sh && bash scripts/build.sh)
exec "$root/build/src/client/kestrelmoor" "$@"
