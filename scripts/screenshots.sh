#!/usr/bin/env bash
# Pictures of the main window for the documentation:
#   docs/main-window-thai.png     the supervisor of the demonstration company
#   docs/main-window-english.png  the same user with English as his language
#   docs/menu-thai-N.png, docs/menu-english-N.png
#                                 each top-level menu (1 purchases ... 8 others)
#   docs/company-*-thai.png, link-accounts-thai.png, periods-thai.png,
#   period-locks-thai.png, code-table-thai.png
#                                 set-up windows in Thai, from the window census
#   docs/stock-master-thai.png    the stock master in Thai with its locations grid
# A scratch installation is made with a random supervisor password and
# removed afterwards. qvmain runs on a virtual X server (xvfb-run); xdotool
# types the login; qvmain's hidden switch "--screenshot FILE" saves the main
# window once the company is open and ends the program. Run after a build
# (QV_BUILD_DIR, default build).
set -euo pipefail
cd "$(dirname "$0")/.."
build_dir="${QV_BUILD_DIR:-build}"

missing=()
command -v xvfb-run >/dev/null || missing+=(xvfb)
command -v xdotool >/dev/null || missing+=(xdotool)
if ((${#missing[@]})); then
  echo "Installing: ${missing[*]}"
  sudo=""
  [[ $(id -u) -eq 0 ]] || sudo="sudo"
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
password=$(head -c 32 /dev/urandom | base64 | tr -dc 'A-Za-z0-9' | head -c 8)
QV_SUPERVISOR_PASSWORD="$password" "$build_dir/tools/qvinstall/qvinstall" "$scratch/QV" >/dev/null
cp "$build_dir/app/qvmain" "$build_dir/LNGPACK.rcc" "$scratch/QV/"
printf '%s' "$password" >"$scratch/typed"
mkdir -p docs

# Starts qvmain on a virtual screen, logs the supervisor in and saves the
# main window as $1 and its menus as $2-1.png to $2-8.png.
shoot() {
  QV_PROGRAM="$scratch/QV" QV_TYPED="$scratch/typed" QV_SHOT="$1" QV_MENUS="$2" \
    xvfb-run -a -s "-screen 0 1280x800x24" bash -c '
      timeout 60 "$QV_PROGRAM/qvmain" -d"$QV_PROGRAM/DAT" --screenshot "$QV_SHOT" --menu-screenshots "$QV_MENUS" &
      pid=$!
      for _ in $(seq 150); do
        xdotool search --onlyvisible --class qvmain >/dev/null 2>&1 && break
        sleep 0.2
      done
      sleep 1
      xdotool type --delay 20 ADMIN
      xdotool key Tab
      xdotool type --delay 20 --file "$QV_TYPED"
      xdotool key Return
      wait "$pid"'
  echo "Saved $1 and $2-*.png"
}

shoot docs/main-window-thai.png docs/menu-thai

# The supervisor's language becomes English ('E' in SCUSER's LANGUAGE).
python3 - "$scratch/QV/SECURE/SCUSER.DBF" <<'EOF'
import struct
import sys

path = sys.argv[1]
data = bytearray(open(path, "rb").read())
count = struct.unpack("<I", data[4:8])[0]
header, width = struct.unpack("<HH", data[8:12])
fields, offset, at = {}, 1, 32
while data[at] != 0x0D:
    name = data[at:at + 11].split(b"\0")[0].decode()
    fields[name] = (offset, data[at + 16])
    offset += data[at + 16]
    at += 32


def value(record, name):
    start, length = fields[name]
    return bytes(data[record + start:record + start + length])


for n in range(count):
    record = header + n * width
    if value(record, "RECTYP") == b"U" and value(record, "RECCOD").rstrip() == b"ADMIN":
        data[record + fields["LANGUAGE"][0]] = ord("E")
open(path, "wb").write(data)
EOF

shoot docs/main-window-english.png docs/menu-english

# The company settings, link accounts, periods, period locks and a code
# table in Thai at 1024 x 768, pictured by the census of every window.
QV_WINDOW_PICTURES="$PWD/docs" QT_QPA_PLATFORM=offscreen \
  "$build_dir/tests/app_ui_tests" --gtest_filter='Shards/WindowsFromTheMenuInParts.EveryWindowInThai*/0' >/dev/null
# The stock master in Thai with its locations grid (docs/stock-master-thai.png).
QV_WINDOW_PICTURES="$PWD/docs" QT_QPA_PLATFORM=offscreen \
  "$build_dir/tests/stock_ui_tests" --gtest_filter='ReorderWindow.TheItemFormOpensOnItsFirstItemAndF8EntersItsLocations' >/dev/null
echo "Saved the set-up windows' pictures in docs/"
