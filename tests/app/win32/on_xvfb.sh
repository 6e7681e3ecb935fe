#!/usr/bin/env bash
# Runs a command with DISPLAY on a private Xvfb server, which it stops afterwards: the Win32
# window's suites under Wine need an X display to create real windows. Exits 77 (skipped) when
# Xvfb is missing or does not start.
#
#   on_xvfb.sh COMMAND [ARGUMENTS...]
set -uo pipefail

if ! command -v Xvfb >/dev/null; then
  echo "SKIP: falta Xvfb (scripts/install-windows-deps lo instala)"
  exit 77
fi
work=$(mktemp -d "${TMPDIR:-/tmp}/on-xvfb.XXXXXX")
Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$work/display" 2>"$work/xvfb.log" &
xvfb_pid=$!
cleanup() {
  kill "$xvfb_pid" 2>/dev/null
  wait "$xvfb_pid" 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
for _ in $(seq 100); do
  [ -s "$work/display" ] && break
  kill -0 "$xvfb_pid" 2>/dev/null || break
  sleep 0.1
done
display=$(tr -dc '0-9' <"$work/display")
if [ -z "$display" ]; then
  echo "SKIP: Xvfb no arrancó:"
  tail -5 "$work/xvfb.log"
  exit 77
fi
DISPLAY=":$display" "$@"
