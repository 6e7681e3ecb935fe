# Sourced by the scripts that drive a window under Xvfb with keys only (xdotool): a private X
# server, and the steps a person takes with the window's dialogs. The window helpers expect the
# sourcing script to define kWait (seconds any one window or process may take), kDialogTitle
# and kBoxTitle (the file dialog's and the message boxes' titles), ini (the Velmora.ini the
# program writes) and fail (reports and exits).

# Starts Xvfb on a display it chooses itself, writing its files into the folder $1; sets
# xvfb_pid and exports DISPLAY. Returns 1, with Xvfb's last words on stdout, when it does not
# start. -noreset: the server must not restart (refusing connections) each time its last client
# leaves.
start_xvfb() {
  local folder=$1 display
  Xvfb -displayfd 3 -noreset -screen 0 1024x768x24 -nolisten tcp 3>"$folder/display" \
    2>"$folder/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$folder/display" ] && break
    kill -0 "$xvfb_pid" 2>/dev/null || break
    sleep 0.1
  done
  display=$(tr -dc '0-9' <"$folder/display")
  if [ -z "$display" ]; then
    tail -5 "$folder/xvfb.log"
    return 1
  fi
  export DISPLAY=":$display"
}

# Ends the Xvfb start_xvfb started, if any.
stop_xvfb() {
  if [ -n "${xvfb_pid:-}" ]; then
    kill "$xvfb_pid" 2>/dev/null
    wait "$xvfb_pid" 2>/dev/null
  fi
}

# Sets `window` to the first window with exactly this title (visible unless "$2" is "any"),
# waited for. Each search starts over: a window that goes away while xdotool looks at it ends
# that search.
find_window() {
  local only_visible=--onlyvisible
  [ "${2:-}" = any ] && only_visible=""
  window=""
  for _ in $(seq $((kWait * 10))); do
    window=$(timeout 5 xdotool search $only_visible --name "^$1\$" 2>/dev/null | head -1)
    [ -n "$window" ] && return 0
    sleep 0.1
  done
  fail "no apareció la ventana \"$1\""
}

# Gives a top-level window the keyboard (there is no window manager to do it) and waits until
# the server reports it viewable and holding the focus, so that the keys typed next reach it.
focus() {
  xdotool windowfocus --sync "$1" 2>/dev/null || fail "no se pudo dar el foco a la ventana $1"
  for _ in $(seq $((kWait * 10))); do
    if xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable' &&
      [ "$(xdotool getwindowfocus 2>/dev/null)" = "$1" ]; then
      return 0
    fi
    sleep 0.1
  done
  fail "la ventana $1 no tomó el foco en $kWait s"
}

# Types a file name into the file dialog and accepts it.
answer_file_dialog() {
  find_window "$kDialogTitle"
  focus "$window"
  xdotool type --delay 20 "$1"
  xdotool key Return
}

cancel_file_dialog() {
  find_window "$kDialogTitle"
  focus "$window"
  xdotool key Escape
}

accept_message_box() {
  find_window "$kBoxTitle"
  focus "$window"
  xdotool key Return
}

# Waits for the process $1 to end; $2 names it in the failure.
wait_ended() {
  local pid=$1 what=$2
  for _ in $(seq $((kWait * 10))); do
    kill -0 "$pid" 2>/dev/null || {
      wait "$pid" 2>/dev/null
      return 0
    }
    sleep 0.1
  done
  fail "$what no terminó en $kWait s"
}

# The result code Velmora.ini holds, or "(sin Velmora.ini)".
ini_value() {
  [ -f "$ini" ] || {
    echo "(sin Velmora.ini)"
    return
  }
  sed -n 's/^Transformado=\(.*\)\r$/\1/p' "$ini"
}
expect_ini() {
  local got
  got=$(ini_value)
  [ "$got" = "$1" ] || fail "Velmora.ini dice Transformado=$got; se esperaba $1"
}
