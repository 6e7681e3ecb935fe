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
. "$(dirname "$0")/../../support/x_session.sh"
cleanup() {
  stop_xvfb
  rm -rf "$work"
}
trap cleanup EXIT
if ! start_xvfb "$work"; then
  echo "SKIP: Xvfb no arrancó"
  exit 77
fi
"$@"
