#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
./scripts/setup.sh
build_dir="${QV_BUILD_DIR:-build}"
ctest --test-dir "$build_dir" --output-on-failure -j "$(nproc)"

# The census of every window and the chart's drag once more on a real X
# server, when one can be started: windows measured as a user sees them,
# the drag driven by mouse input to the top-level window.
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
    "$build_dir/tests/app_ui_tests" --gtest_filter='WindowsFromTheMenu.*'
  xvfb-run -a -s "-screen 0 1280x800x24" env QT_QPA_PLATFORM=xcb \
    "$build_dir/tests/ledger_ui_tests" --gtest_filter='ChartFormTest.Dragging*'
fi
