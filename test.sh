#!/usr/bin/env bash
# Builds everything and runs every test; exits non-zero on any failure.
set -euo pipefail
cd "$(dirname "$0")"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
./scripts/setup.sh
# The build's and the tests' shares of the processor time, for
# scripts/buildtimes.py --log: `times` gives the user and system time of
# every program this shell has waited for (it runs in this shell, not in a
# subshell, which would count none).
echo "Build done after ${SECONDS} s; processor time (user, system):"
times
build_dir="${QV_BUILD_DIR:-build}"

# Each test program runs its tests in a shuffled order, so that no test passes
# only because another ran before it. The seed comes from the commit, so a
# clean clone and CI run the same order; QV_TEST_SEED (1..99999) sets another.
# Without git (an unpacked archive) the seed is a fixed one.
seed="${QV_TEST_SEED:-}"
if [[ -z "$seed" ]]; then
  seed=1
  if [[ "$(git rev-parse --show-toplevel 2>/dev/null)" == "$(pwd -P)" ]]; then
    commit=$(git rev-parse HEAD 2>/dev/null || true)
    [[ "$commit" =~ ^[0-9a-f]{7} ]] && seed=$(( 16#${commit:0:7} % 99999 + 1 ))
  fi
fi
if ! [[ "$seed" =~ ^[0-9]{1,5}$ ]] || ((10#$seed < 1)); then
  echo "QV_TEST_SEED must be a number from 1 to 99999, not '$seed'" >&2
  exit 2
fi
seed=$((10#$seed))
export GTEST_SHUFFLE=1 GTEST_RANDOM_SEED="$seed"
echo "Tests run in shuffled order, seed $seed (QV_TEST_SEED=$seed ./test.sh runs this order again)"

# Twice as many entries as cores: many of them mostly wait (for another
# process, a lock, a timer), and the machine's cores would stand idle.
ctest --test-dir "$build_dir" --output-on-failure -j "$(( $(nproc) * 2 ))"

echo "Tests done after ${SECONDS} s; processor time (user, system):"
times
echo "All tests passed in the order of seed $seed"
