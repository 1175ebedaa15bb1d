#!/usr/bin/env bash
# Builds and starts the program on the demo company in the default data folder.
set -euo pipefail
cd "$(dirname "$0")"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
./scripts/setup.sh
build_dir="${QV_BUILD_DIR:-build}"
# Until the main program exists, show the table engine at work on a demo table.
exec "$build_dir/tools/engdemo/engdemo" "$build_dir/DAT" "$@"
