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
#   private_cupsd.sh lab DIR [OWNER_PID]
#       The same scheduler in a print lab of its own: a network namespace with
#       only loopback, a private D-Bus bus, and CUPS's simulated IPP Everywhere
#       printer (ippeveprinter) behind two more queues: "klvpdf", an everywhere
#       queue on the simulated printer, whose jobs it keeps whole in DIR/ipp,
#       and "klvdriver", made the same way but then turned to the capture
#       backend, so that it looks like a queue with a driver and prints to
#       DIR/out. Prints the same line as start. Needs root (unshare -n).
#   private_cupsd.sh stop DIR
#       Stops the scheduler of DIR (and the lab's printer and bus) and waits
#       until they are gone. DIR stays (the caller removes it).
#
# Each job the queue prints lands whole in DIR/out/job-ID.bin. Exit status:
# 0 on success, 1 on failure (with the reason on stderr), 77 when cupsd is
# not installed (or, for the lab, ippeveprinter, dbus-daemon or a network
# namespace of its own cannot be had). The scheduler's log is DIR/log/error_log.
set -u

here=$(cd "$(dirname "$0")" && pwd)
self="$here/$(basename "$0")"
cmd=${1:-}
dir=${2:-}
owner=${3:-}
[ -n "$cmd" ] && [ -n "$dir" ] || { echo "usage: $0 start|stop DIR [OWNER_PID]" >&2; exit 1; }

cupsd_bin=$(command -v cupsd || echo /usr/sbin/cupsd)
lpadmin_bin=$(command -v lpadmin || echo /usr/sbin/lpadmin)
cups_exec=/usr/lib/cups/daemon/cups-exec

lab_port=8631

# The lab's bus: the simulated printer wants a system bus even with -r off.
write_bus_config() {
  cat > "$1/etc/dbus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$1/dbus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*" eavesdrop="true"/>
    <allow receive_sender="*"/>
    <allow eavesdrop="true"/>
  </policy>
</busconfig>
EOF
}

# Inside the lab's namespace: loopback up, the bus, the simulated printer,
# the scheduler, and the queues on the printer.
lab_inside() {
  dir=$1
  owner=$2
  ip link set lo up || { echo "cannot bring up loopback in the lab" >&2; exit 1; }
  # The filters and backends run as lp and must reach the spool from here.
  chmod 0755 "$dir" || exit 1
  mkdir -p "$dir/etc" "$dir/ipp" "$dir/log" || exit 1
  write_bus_config "$dir"
  dbus-daemon --config-file="$dir/etc/dbus.conf" --nofork --nopidfile < /dev/null > "$dir/log/dbus.out" 2>&1 &
  echo $! > "$dir/dbus.pid"
  i=0
  until [ -S "$dir/dbus.sock" ]; do
    i=$((i + 1))
    [ $i -gt 200 ] && { echo "the lab's bus did not start:" >&2; cat "$dir/log/dbus.out" >&2; exit 1; }
    sleep 0.02
  done
  # -c /bin/true takes each job at once, -k keeps its document.
  DBUS_SYSTEM_BUS_ADDRESS="unix:path=$dir/dbus.sock" \
    ippeveprinter -c /bin/true -k -r off -f application/pdf,image/pwg-raster -p "$lab_port" -d "$dir/ipp" \
      "KLV Lab" < /dev/null > "$dir/log/ippeveprinter.out" 2>&1 &
  echo $! > "$dir/ippeveprinter.pid"
  sh "$self" start "$dir" "$owner" > "$dir/log/start.out" || { cat "$dir/log/start.out" >&2; exit 1; }
  # The scheduler's own bin: the IPP backend, and PDF taken as the printer's
  # PDF as cups-filters' pdftopdf would pass it on.
  ln -sf /usr/lib/cups/backend/ipp "$dir/bin/backend/ipp" || exit 1
  echo "application/pdf application/vnd.cups-pdf 66 -" > "$dir/etc/lab.convs" || exit 1
  kill -HUP "$(cat "$dir/cupsd.pid")"
  export CUPS_SERVER="$dir/cups.sock" LC_ALL=C
  i=0
  until [ "$(lpstat -r 2>/dev/null)" = "scheduler is running" ] &&
        ipptool -q "ipp://localhost:$lab_port/ipp/print" get-printer-attributes.test 2>/dev/null; do
    i=$((i + 1))
    [ $i -gt 250 ] && { echo "the lab's printer did not start:" >&2; cat "$dir/log/ippeveprinter.out" >&2; exit 1; }
    sleep 0.02
  done
  uri="ipp://localhost:$lab_port/ipp/print"
  { "$lpadmin_bin" -p klvpdf -E -v "$uri" -m everywhere &&
    "$lpadmin_bin" -p klvdriver -E -v "$uri" -m everywhere &&
    "$lpadmin_bin" -p klvdriver -v "capture:$dir/out"; } >> "$dir/log/lpadmin.out" 2>&1 || {
    cat "$dir/log/lpadmin.out" >&2; exit 1; }
  if [ -n "$owner" ]; then
    ( while kill -0 "$owner" 2>/dev/null; do sleep 1; done
      kill -TERM "$(cat "$dir/ippeveprinter.pid")" "$(cat "$dir/dbus.pid")" 2>/dev/null ) \
      < /dev/null > /dev/null 2>&1 &
    echo $! > "$dir/lab-watcher.pid"
  fi
  echo "CUPS_SERVER=$dir/cups.sock"
}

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
lab)
  for tool in ippeveprinter dbus-daemon ipptool ip unshare; do
    command -v "$tool" > /dev/null 2>&1 || [ -x "/usr/sbin/$tool" ] || {
      echo "the print lab needs $tool, which is not installed" >&2; exit 77; }
  done
  [ -x "$cupsd_bin" ] || { echo "cupsd is not installed" >&2; exit 77; }
  unshare -n true 2> /dev/null || {
    echo "the print lab needs a network namespace of its own (unshare -n: run as root)" >&2; exit 77; }
  mkdir -p "$dir" || exit 1
  dir=$(cd "$dir" && pwd)
  PATH="$PATH:/usr/sbin:/sbin" exec unshare -n sh "$self" lab-inside "$dir" "$owner"
  ;;
lab-inside)
  lab_inside "$dir" "$owner"
  ;;
stop)
  for f in watcher lab-watcher; do
    [ -f "$dir/$f.pid" ] && kill -TERM "$(cat "$dir/$f.pid")" 2>/dev/null
  done
  for f in cupsd ippeveprinter dbus; do
    [ -f "$dir/$f.pid" ] && stop_pid "$(cat "$dir/$f.pid")"
  done
  rm -f "$dir/cupsd.pid" "$dir/watcher.pid" "$dir/lab-watcher.pid" "$dir/ippeveprinter.pid" "$dir/dbus.pid"
  ;;
*)
  echo "usage: $0 start|stop DIR [OWNER_PID]" >&2
  exit 1
  ;;
esac
exit 0
