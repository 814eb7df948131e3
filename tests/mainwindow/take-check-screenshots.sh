#!/bin/bash
# Takes the burn page's screenshots of the image check: a good signature, a mismatch and an unknown
# key, each in a download folder made here with keys of its own (a temporary GNUPGHOME; its agent is
# stopped at the end). Needs gpg, xdotool and imagemagick.
#   xvfb-run -a -s "-screen 0 1024x768x24" tests/mainwindow/take-check-screenshots.sh build docs
set -euo pipefail
build=${1:-build}
out=${2:-docs}
program=$build/Kestrane
scratch=$(mktemp -d)
export HOME=$scratch XDG_CONFIG_HOME=$scratch/config XDG_DATA_HOME=$scratch/data
export GNUPGHOME=$scratch/gnupg
mkdir -m 700 "$GNUPGHOME" "$scratch/elsewhere"
pid=
cleanup() {
    [ -n "$pid" ] && kill "$pid" 2>/dev/null || true
    gpgconf --homedir "$GNUPGHOME" --kill all || true
    gpgconf --homedir "$scratch/elsewhere" --kill all || true
    rm -rf "$scratch"
}
trap cleanup EXIT

gpgq() { gpg --batch --yes --pinentry-mode loopback --passphrase '' "$@" 2>/dev/null; }
gpgq --quick-gen-key 'Distro CD Signing Key <cd@distro.example.org>' ed25519 sign 0
gpgq --homedir "$scratch/elsewhere" --quick-gen-key 'Other Distro <cd@other.example.org>' ed25519 sign 0

# download NAME SIGNER [damage]: a folder with NAME.iso, SHA256SUMS and SHA256SUMS.gpg
download() {
    local folder=$scratch/$1
    mkdir -p "$folder"
    head -c 8M /dev/urandom > "$folder/$1.iso"
    (cd "$folder" && sha256sum "$1.iso" > SHA256SUMS)
    if [ "$2" = other ]; then
        gpgq --homedir "$scratch/elsewhere" --detach-sign -o "$folder/SHA256SUMS.gpg" "$folder/SHA256SUMS"
    else
        gpgq --detach-sign -o "$folder/SHA256SUMS.gpg" "$folder/SHA256SUMS"
    fi
    if [ "${3:-}" = damage ]; then
        printf 'x' | dd of="$folder/$1.iso" bs=1 seek=4096 conv=notrunc 2>/dev/null
    fi
}
download distro-13.0-amd64-netinst own
download distro-13.0-amd64-dvd own damage
download other-live-41 other

"$program/kestrane" -nosplash &
pid=$!
win=
for _ in $(seq 100); do
    win=$(xdotool search --onlyvisible --name '^Varnholt Kestrane$' 2>/dev/null | head -n1 || true)
    [ -n "$win" ] && break
    sleep 0.2
done
[ -n "$win" ] || { echo "the main window did not appear" >&2; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$win")"
convert "$program/Image/Skin.png" -fill white +opaque black -fill black -draw "line 717,0 717,462" \
    -filter point -resize "${WIDTH}x${HEIGHT}!" "$scratch/shape.png"

xdotool mousemove --window "$win" 83 265 click 1 # the burn page
sleep 1
shoot() { # folder, name
    xdotool mousemove --window "$win" 634 202 click 1 # "..." beside the image field
    sleep 1.5
    xdotool type --delay 5 "$scratch/$1/$1.iso"
    xdotool key Return
    sleep 4
    xdotool mousemove --window "$win" 300 20
    sleep 0.5
    import -window root -crop "${WIDTH}x${HEIGHT}+${X}+${Y}" +repage "$scratch/shot.png"
    convert "$scratch/shot.png" "$scratch/shape.png" -alpha off -compose CopyOpacity -composite \
        "$out/mainwindow-burniso-check-$2.png"
}
mkdir -p "$out"
shoot distro-13.0-amd64-netinst good-signature
shoot distro-13.0-amd64-dvd mismatch
shoot other-live-41 unknown-key
echo "screenshots written to $out"
