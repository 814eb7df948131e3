#!/usr/bin/env bash
# The check of a downloaded image beside sha256sum and openssl in one run, and the stick read-back's
# hashing before and after its move to libcrypto.
#   bench/download-check.sh [BUILD_DIR] [SIZE]     (default: build, 2G)
# A SIZE file of random bytes with its SHA256SUMS is made under a temporary folder and read once, so
# that every program finds it in the page cache; each program's time is the best of three runs, its
# CPU time (user + system) beside it. Goals: the check's time at most 1.1 x openssl dgst's and at
# most 0.8 x sha256sum's; the read-back's CPU per GB at most a third of what it was.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$here/build}"
size="${2:-2G}"
cli="$build/Kestrane/kestrane-cli"
bench="$build/bench/kestrane-bench"
for program in "$cli" "$bench"; do
    [ -x "$program" ] || { echo "no $program: build kestrane-cli and kestrane-bench first" >&2; exit 2; }
done
for tool in sha256sum openssl /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work="$(mktemp -d "${TMPDIR:-/tmp}/kestrane-download-check.XXXXXX")"
trap 'rm -rf "$work"' EXIT

image="$work/distro.iso"
head -c "$size" /dev/urandom > "$image"
(cd "$work" && sha256sum distro.iso > SHA256SUMS)
cat "$image" > /dev/null

# best NAME COMMAND...: the best wall time of three runs, and that run's CPU time
best() {
    local name="$1" bestWall="" bestCpu="" wall cpu
    shift
    for _ in 1 2 3; do
        /usr/bin/time -f "%e %U %S" -o "$work/time" "$@" > /dev/null 2>&1 || { echo "failed: $*" >&2; exit 1; }
        read -r wall user system < "$work/time"
        cpu=$(awk -v u="$user" -v s="$system" 'BEGIN{print u + s}')
        if [ -z "$bestWall" ] || awk -v t="$wall" -v b="$bestWall" 'BEGIN{exit !(t < b)}'; then
            bestWall=$wall
            bestCpu=$cpu
        fi
    done
    printf '%-34s %6.2f s wall  %6.2f s CPU\n' "$name" "$bestWall" "$bestCpu"
    result=$bestWall
}

echo "== hashing a $size image in the page cache ($(nproc) cores; $(grep -o -m1 -w sha_ni /proc/cpuinfo || echo 'no sha_ni'))"
best "sha256sum" sha256sum "$image"
sha=$result
best "openssl dgst -sha256" openssl dgst -sha256 "$image"
ossl=$result
best "kestrane-cli check (SHA256SUMS)" "$cli" check "$image" --quiet
check=$result
awk -v c="$check" -v o="$ossl" -v s="$sha" 'BEGIN {
    printf "check / openssl   %.2f  (goal <= 1.10)\n", c / o
    printf "check / sha256sum %.2f  (goal <= 0.80)\n", c / s }'

echo "== the stick read-back's hashing (4 MiB reads of the same file, page cache warm)"
"$bench" hashcpu "$image"
