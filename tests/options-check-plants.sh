#!/usr/bin/env bash
# The options check must catch a target without kestrane_options: a copy of the tree gets a new target
# that links nothing of ours, kestrane_widgets loses its link to the options, and kestrane_settings takes
# a warning back; configured (not built), the check must fail and name exactly those three targets.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
root="$1"
cmake="${2:-cmake}"
generator="${3:-Ninja}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

tree="$work/tree"
mkdir -p "$tree"
for part in CMakeLists.txt src tools bench data tests; do
    cp -r "$root/$part" "$tree/$part"
done

# plant: replace a text in a file, failing when the text is not there (the plant would be a no-op)
plant() {
    local file="$tree/$1"
    grep -qF -- "$2" "$file" || fail "$1 no longer holds '$2'; the plant needs a new place"
    python3 - "$file" "$2" "$3" << 'PY'
import sys
path, old, new = sys.argv[1:]
text = open(path, encoding="utf-8").read()
open(path, "w", encoding="utf-8").write(text.replace(old, new, 1))
PY
}
echo 'int main() { return 0; }' > "$tree/tools/Planted.cpp"
echo 'add_executable(kestrane-planted Planted.cpp)' >> "$tree/tools/CMakeLists.txt"
plant src/widgets/CMakeLists.txt 'PUBLIC Qt6::Widgets kestrane_options' 'PUBLIC Qt6::Widgets'
echo 'set_source_files_properties(TIniFile32.cpp PROPERTIES COMPILE_OPTIONS -Wno-shadow)' \
    >> "$tree/src/settings/CMakeLists.txt"

"$cmake" -S "$tree" -B "$work/build" -G "$generator" -DKESTRANE_TESTS=OFF -DKESTRANE_WERROR=ON \
    > "$work/configure.log" 2>&1 ||
    { cat "$work/configure.log"; fail "the planted copy does not configure"; }
if out=$(python3 "$here/options-check.py" "$work/build"); then
    fail "the check passed the planted tree: $out"
fi
echo "$out"
named=$(sed -nE 's/^([^ ]+) \(.*/\1/p' <<< "$out" | LC_ALL=C sort -u | tr '\n' ' ')
[ "$named" = "kestrane-planted kestrane_settings kestrane_widgets " ] ||
    fail "expected the check to name exactly kestrane-planted, kestrane_settings and kestrane_widgets, not: $named"
expect() { grep -qF -- "$1" <<< "$out" || fail "expected '$1' in: $out"; }
# a target without the options misses every one of them, -Werror included
grep -qx -- -Werror "$work/build/kestrane-options.txt" || fail "the options of the copy leave -Werror out"
every="misses $(paste -sd' ' "$work/build/kestrane-options.txt")"
expect "kestrane-planted (tools): $every (2 of its 2 files"
# every file of the widgets misses them, however many it has
grep -qE -- "^kestrane_widgets \(src/widgets\): misses .* \(([0-9]+) of its \1 files" <<< "$out" ||
    fail "expected every file of kestrane_widgets to miss the options in: $out"
expect "kestrane_widgets (src/widgets): $every ("
expect "kestrane_settings (src/settings): -Wno-shadow takes back -Wshadow (1 of its 2 files, e.g. $work/tree/src/settings/TIniFile32.cpp)"
echo "caught: a new target without the options, a target that lost them, a target that takes one back"
