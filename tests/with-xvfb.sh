#!/usr/bin/env bash
# Runs a command on an X server of its own: with -displayfd Xvfb takes a display that is free and says
# which once it accepts clients, so that two tests never race for a display another server is still
# releasing (as `xvfb-run -a` can), and the server is waited for when the command ends.
# Usage: with-xvfb.sh "SERVER ARGUMENTS" COMMAND [ARGUMENT...]
set -uo pipefail
server_args=${1:?usage: with-xvfb.sh "SERVER ARGUMENTS" COMMAND...}
shift
work=$(mktemp -d)
# shellcheck disable=SC2086
Xvfb -displayfd 3 -nolisten tcp $server_args 3>"$work/display" 2>"$work/server.log" &
server=$!
stop() {
    kill "$server" 2>/dev/null
    wait "$server" 2>/dev/null
    rm -rf "$work"
}
trap stop EXIT
for _ in $(seq 1 200); do
    [ -s "$work/display" ] && break
    kill -0 "$server" 2>/dev/null || break
    sleep 0.1
done
if [ ! -s "$work/display" ]; then
    echo "with-xvfb.sh: the X server did not start:" >&2
    cat "$work/server.log" >&2
    exit 1
fi
DISPLAY=":$(tr -d '[:space:]' <"$work/display")"
export DISPLAY
unset WAYLAND_DISPLAY
"$@"
