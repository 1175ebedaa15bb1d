#!/usr/bin/env bash
# Builds and starts the program on the demo company in the default data folder.
set -euo pipefail
cd "$(dirname "$0")"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
./scripts/setup.sh
build_dir="${QV_BUILD_DIR:-build}"
program_dir="$build_dir/QV"

# The first run sets up the installation; its supervisor password comes from
# QV_SUPERVISOR_PASSWORD or is asked for here, and is never stored in clear.
if [[ ! -f "$program_dir/SECURE/SCUSER.DBF" && -z "${QV_SUPERVISOR_PASSWORD:-}" ]]; then
  if [[ -t 0 ]]; then
    read -rsp "Password for the supervisor ADMIN (1 to 8 characters): " QV_SUPERVISOR_PASSWORD
    echo
    export QV_SUPERVISOR_PASSWORD
  else
    echo "Set QV_SUPERVISOR_PASSWORD (1 to 8 characters) for the first supervisor, then run again." >&2
    exit 1
  fi
fi
"$build_dir/tools/qvinstall/qvinstall" "$program_dir"

# Until the main program exists, show the table engine at work on the demo company.
exec "$build_dir/tools/engdemo/engdemo" "$program_dir/DAT" "$@"
