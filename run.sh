#!/usr/bin/env bash
# Builds and starts the program on the demo company in the default data folder.
set -euo pipefail
cd "$(dirname "$0")"
export CCACHE_BASEDIR="$PWD" CCACHE_NOHASHDIR=true CCACHE_COMPILERCHECK=content
./scripts/setup.sh
build_dir="${QV_BUILD_DIR:-build}"
program_dir="$build_dir/QV"

# A first run also gives the demonstration company its transactions.
fresh_installation=0
[[ -f "$program_dir/SECURE/SCUSER.DBF" ]] || fresh_installation=1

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
# The table of standard reports comes from the program's own report table.
"$build_dir/report/qvreptab" "$program_dir"
# The demonstration company's transactions, saved through the program's
# own routines; only on the installation just made.
if ((fresh_installation)); then
  "$build_dir/tools/qvdemo/qvdemo" "$program_dir" "$program_dir/DAT"
fi

# The program folder holds the program and its English library beside the
# folders it reads; it starts on the demonstration company's data folder.
cp -f "$build_dir/app/qvmain" "$build_dir/tools/calcpad/calcpad" "$build_dir/LNGPACK.rcc" "$build_dir/LNGPACK_A.rcc" "$program_dir/"
program_dir="$(cd "$program_dir" && pwd)"
if [[ -n "${DISPLAY:-}" || -n "${WAYLAND_DISPLAY:-}" ]]; then
  exec "$program_dir/qvmain" -d"$program_dir/DAT" "$@"
fi

# No display: a virtual X server, shown through x11vnc on localhost only.
# (Qt's own VNC platform would listen on every network interface, without a
# password.) The X server admits only holders of a fresh cookie, kept in a
# file only this user can read, and the VNC server asks for a password made
# for this run and printed once here: other users of the machine can
# neither watch nor drive the program.
missing=()
command -v x11vnc >/dev/null || missing+=(x11vnc)
command -v xauth >/dev/null || missing+=(xauth)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
screen_number="${QV_VNC_DISPLAY:-77}"
vnc_port="${QV_VNC_PORT:-5900}"
secrets="$(umask 077 && mktemp -d)"
xvfb_pid=""
cleanup() {
  [[ -n "$xvfb_pid" ]] && kill "$xvfb_pid" 2>/dev/null
  rm -rf "$secrets"
}
trap cleanup EXIT
export XAUTHORITY="$secrets/Xauthority"
(umask 077 && touch "$XAUTHORITY")
xauth -q -f "$XAUTHORITY" add ":$screen_number" . "$(od -An -N16 -tx1 /dev/urandom | tr -d ' \n')"
Xvfb ":$screen_number" -screen 0 1280x800x24 -nolisten tcp -auth "$XAUTHORITY" >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 50); do
  [[ -e "/tmp/.X11-unix/X$screen_number" ]] && break
  sleep 0.1
done
# Eight characters: what the VNC protocol's password holds. The file is
# read and removed by x11vnc, so the password is never on a command line.
vnc_password="$(LC_ALL=C tr -dc 'A-Za-z0-9' </dev/urandom | head -c 8 || true)"
(umask 077 && printf '%s\n' "$vnc_password" >"$secrets/vncpass")
x11vnc -display ":$screen_number" -auth "$XAUTHORITY" -localhost -rfbport "$vnc_port" -forever -shared \
  -passwdfile "rm:$secrets/vncpass" -quiet -bg -o "$PWD/$build_dir/x11vnc.log" >/dev/null
echo "No display: qvmain runs on a virtual screen. Connect a VNC viewer to localhost:$vnc_port"
echo "with the password $vnc_password (made for this run only)."
DISPLAY=":$screen_number" "$program_dir/qvmain" -d"$program_dir/DAT" "$@"
