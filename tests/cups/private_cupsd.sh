#!/bin/sh
# Starts and stops a private CUPS scheduler for tests: its own cupsd, with
# its own configuration, spool, state and logs under one directory, a unix
# socket as its only listener, and a raw queue "klvtest" (the default
# destination) on the capture backend beside this script.
#
#   private_cupsd.sh start DIR [OWNER_PID]
#       Creates DIR if needed, starts the scheduler and the queue, and prints
#       one line: CUPS_SERVER=DIR/cups.sock. Point CUPS_SERVER there (and
#       LPDEST=klvtest, so that no lpoptions file of the user's picks another
#       default) for every CUPS client that should use it, klv included.
#       When OWNER_PID is given, the scheduler is also stopped as soon as that
#       process ends, so that a crashed test leaves nothing running.
#   private_cupsd.sh stop DIR
#       Stops the scheduler of DIR and waits until it is gone. DIR stays (the
#       caller removes it).
#
# Each job the queue prints lands whole in DIR/out/job-ID.bin. Exit status:
# 0 on success, 1 on failure (with the reason on stderr), 77 when cupsd is
# not installed. The scheduler's log is DIR/log/error_log.
set -u

here=$(cd "$(dirname "$0")" && pwd)
cmd=${1:-}
dir=${2:-}
owner=${3:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [OWNER_PID]" >&2; exit 1; }

cupsd_bin=$(command -v cupsd || echo /usr/sbin/cupsd)
lpadmin_bin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
cups_exec=/usr/lib/cups/daemon/cups-exec

stop_pid() {  # pid: TERM, up to 5 s, then KILL
  pid=$1
  kill -TERM "$pid" 2>/dev/null || return 0
  i=0
  while kill -0 "$pid" 2>/dev/null && [ $i -lt 100 ]; do sleep 0.05; i=$((i + 1)); done
  kill -KILL "$pid" 2>/dev/null
  return 0
}

case "$cmd" in
start)
  [ -x "$cupsd_bin" ] || { echo "cupsd is not installed" >&2; exit 77; }
  [ -x "$cups_exec" ] || { echo "$cups_exec is missing" >&2; exit 77; }
  mkdir -p "$dir" || exit 1
  dir=$(cd "$dir" && pwd)
  mkdir -p "$dir/etc" "$dir/bin/backend" "$dir/bin/daemon" "$dir/spool/tmp" "$dir/state" \
           "$dir/cache" "$dir/log" "$dir/out" || exit 1
  for f in cupsd.conf cups-files.conf; do
    sed "s|@DIR@|$dir|g" "$here/$f.in" > "$dir/etc/$f" || exit 1
  done
  # Mode 0700: the scheduler runs such a backend as root.
  cp "$here/capture" "$dir/bin/backend/capture" && chmod 0700 "$dir/bin/backend/capture" || exit 1
  ln -sf "$cups_exec" "$dir/bin/daemon/cups-exec" || exit 1
  "$cupsd_bin" -t -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" > "$dir/log/check" 2>&1 || {
    cat "$dir/log/check" >&2; exit 1; }

  "$cupsd_bin" -f -c "$dir/etc/cupsd.conf" -s "$dir/etc/cups-files.conf" \
      < /dev/null > "$dir/log/cupsd.out" 2>&1 &
  echo $! > "$dir/cupsd.pid"
  pid=$(cat "$dir/cupsd.pid")

  export CUPS_SERVER="$dir/cups.sock" LC_ALL=C
  i=0
  # lpstat -r exits with 0 either way; its text tells.
  until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ]; do
    i=$((i + 1))
    if [ $i -gt 200 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "the private scheduler did not start:" >&2
      cat "$dir/log/cupsd.out" "$dir/log/error_log" >&2 2>/dev/null
      stop_pid "$pid"
      exit 1
    fi
    sleep 0.02
  done
  "$lpadmin_bin" -p klvtest -E -v "capture:$dir/out" > "$dir/log/lpadmin.out" 2>&1 &&
    "$lpadmin_bin" -d klvtest >> "$dir/log/lpadmin.out" 2>&1 || {
      cat "$dir/log/lpadmin.out" >&2; stop_pid "$pid"; exit 1; }

  if [ -n "$owner" ]; then
    # Detached from the caller's pipes, so that reading this script's output
    # ends when the script does.
    ( while kill -0 "$owner" 2>/dev/null && kill -0 "$pid" 2>/dev/null; do sleep 1; done
      kill -TERM "$pid" 2>/dev/null ) < /dev/null > /dev/null 2>&1 &
    echo $! > "$dir/watcher.pid"
  fi
  echo "CUPS_SERVER=$dir/cups.sock"
  ;;
stop)
  [ -f "$dir/watcher.pid" ] && kill -TERM "$(cat "$dir/watcher.pid")" 2>/dev/null
  [ -f "$dir/cupsd.pid" ] && stop_pid "$(cat "$dir/cupsd.pid")"
  rm -f "$dir/cupsd.pid" "$dir/watcher.pid"
  ;;
*)
  echo "usage: $0 start|stop DIR [OWNER_PID]" >&2
  exit 1
  ;;
esac
exit 0
