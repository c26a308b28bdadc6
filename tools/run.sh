#!/usr/bin/env bash
# Installs what is missing, builds Solvenna and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/setup.sh
bash tools/build.sh
if [ ! -x build/solvenna ]; then
    echo "run: the desktop shell is not built yet (build/solvenna is missing)" >&2
    exit 1
fi
exec build/solvenna
