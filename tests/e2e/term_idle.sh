#!/usr/bin/env bash
# Measures the idle cost of the key poll loop in a real terminal: runs
# idle_poll in an 80 x 25 tmux pane for N seconds (default 10) under
# /usr/bin/time, and counts the bytes it wrote to the terminal.
# Usage: tests/e2e/term_idle.sh BUILD_DIR [SECONDS (5 or more)] [TERM]
set -euo pipefail
build=${1:?build directory}
seconds=${2:-10}
[ "$seconds" -ge 5 ] || { echo "give at least 5 seconds" >&2; exit 1; }
term=${3:-tmux-256color}
program="$build/tests/idle_poll"
[ -x "$program" ] || { echo "no $program" >&2; exit 1; }
command -v tmux >/dev/null || { echo "tmux is not installed" >&2; exit 1; }

work=$(mktemp -d)
socket="klv-idle-$$"
socket_path=
# The server leaves its socket file behind.
cleanup() {
  tmux -L "$socket" kill-server 2>/dev/null || true
  [ -z "$socket_path" ] || rm -f "$socket_path"
  rm -rf "$work"
}
trap cleanup EXIT
export LANG=C.UTF-8 LC_ALL=C.UTF-8

cat >"$work/pane.sh" <<SCRIPT
read go
/usr/bin/time -f '%U %S %e' -o '$work/time' '$program' '$seconds'
echo done > '$work/done'
exec sleep 600
SCRIPT

tmux -L "$socket" -f /dev/null set -g default-terminal "$term" \; \
  new-session -d -x 80 -y 25 -s idle "sh '$work/pane.sh'"
socket_path=$(tmux -L "$socket" display-message -p -t idle '#{socket_path}')
sleep 0.3
# Only the program's own output from here on: what the terminal receives.
tmux -L "$socket" pipe-pane -o -t idle "cat > '$work/bytes'"
tmux -L "$socket" send-keys -t idle Enter
# The steady rate: from the second second to one second before the end.
sleep 2
early=$(wc -c <"$work/bytes")
sleep $((seconds - 3))
late=$(wc -c <"$work/bytes")
for _ in $(seq $((seconds * 10 + 100))); do
  [ -e "$work/done" ] && break
  sleep 0.1
done
[ -e "$work/done" ] || { echo "idle_poll did not finish" >&2; exit 1; }
tmux -L "$socket" pipe-pane -t idle
sleep 0.2
read -r user system elapsed <"$work/time"
bytes=$(wc -c <"$work/bytes")
awk -v u="$user" -v s="$system" -v e="$elapsed" -v b="$bytes" -v r="$(( (late - early) / (seconds - 3) ))" -v t="$term" 'BEGIN {
  printf "TERM=%s: %.2f s user + %.2f s system in %.2f s = %.2f %% of a core; %d bytes to the terminal in all, %d per idle second\n",
    t, u, s, e, 100 * (u + s) / e, b, r }'
