#!/bin/bash
# Takes the screenshots of what a newcomer met: the burn page after a refused start (free space too
# small) is usable again, Erase is grey while a burn runs, and a list saved as "mylist" is a .mst file
# that Load List offers. Needs xdotool and imagemagick.
#   xvfb-run -a -s "-screen 0 1024x768x24" tests/mainwindow/take-newcomer-screenshots.sh build shots
set -euo pipefail
build=${1:-build}
out=$(realpath "${2:-docs}")
program=$build/Kestrane
scratch=$(mktemp -d)
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export KESTRANE_VIRTUAL_DRIVES=$scratch/recorder.iso=4G KESTRANE_NO_STICKS=1

# An image larger than the recorder, and one that takes a few seconds to burn.
truncate -s 5G "$scratch/too-big.iso"
src=$scratch/Holiday
mkdir -p "$src"
head -c $((1024 * 1048576)) /dev/urandom >"$src/holiday.mp4"
"$program/kestrane-cli" make-iso "$scratch/holiday.iso" "$src" --quiet

"$program/kestrane" -nosplash &
pid=$!
trap 'kill $pid 2>/dev/null || true; rm -rf "$scratch"' EXIT

source "$(dirname "$0")/x11-driving.sh"
find_main_window
sleep 1

# A refused start: OK on the free-space box leaves the page as it was before Burn ISO.
click 83 265 1                    # BURNISO page
click 635 204 0.2                 # "..." beside the image path: the open dialog
answer_file_dialog "$scratch/too-big.iso"
sleep 1
click 565 349 0.5                 # Burn ISO
box=$(find_window '^Kestrane$')
sleep 0.5
shoot_window "$box" refused-free-space-box
xdotool key Return
sleep 1
xdotool mousemove --window "$win" 300 20
sleep 0.3
shoot_main refused-burn-page-unlocked

# A burn running: Erase is grey with Burn ISO and the fields.
click 635 204 0.2
answer_file_dialog "$scratch/holiday.iso"
sleep 1
click 565 349 0.1                 # Burn ISO
sleep 1
shoot_main burn-running-erase-locked
for _ in $(seq 300); do
    xdotool search --onlyvisible --name '^Kestrane$' >/dev/null 2>&1 && break
    sleep 0.2
done
sleep 0.5
xdotool key Return                # "Writing is complete!"
sleep 1

# Save List with a name typed without an extension, then Load List: the list is there.
click 83 204 1                    # FILETOISO page
click 470 347 0.2                 # Save List
answer_file_dialog "$scratch/mylist"
sleep 1
[ -f "$scratch/mylist.mst" ] || { echo "Save List did not write mylist.mst" >&2; ls "$scratch" >&2; exit 1; }
click 550 347 0.2                 # Load List: its dialog lists *.mst files
sleep 1
xdotool key ctrl+a
xdotool type --delay 5 "$scratch/"  # the folder the list was saved in
xdotool key Return
sleep 1
import -window root "$out/load-list-offers-mylist.png"
xdotool key Escape
echo "screenshots written to $out"
