# Sourced by the scripts that run the real program under Xvfb: a display of
# their own, the accessibility bus through which the program's controls are
# found, waiting for a window, clicks at the controls the program shows,
# the password login, the end of a run, and pictures (into "$out").
#
# A script sets "root" (the checkout) and "out" (the picture folder), calls
# start_display (and start_accessibility to find controls), keeps the pid of
# the program it starts in "app_pid", and ends with stop_program and
# stop_display. log_in leaves the main window in "main".

xvfb_pid=""
dbus_pid=""
a11y_pid=""
app_pid=""
main=""
shot_count=0

# Fails with a word on what to install when a tool of these scripts is
# missing.
require_tools() {
  local tool
  for tool in Xvfb xdotool xwd convert import dbus-daemon; do
    command -v "$tool" >/dev/null || { echo "missing $tool: run scripts/install-deps.sh" >&2; return 1; }
  done
  if [ ! -x /usr/libexec/at-spi-bus-launcher ] ||
    ! /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0")' 2>/dev/null; then
    echo "missing the accessibility bus or its Python client: run scripts/install-deps.sh" >&2
    return 1
  fi
}

# A display of our own: Xvfb takes the first free number and says which once
# it accepts clients. Sets DISPLAY and xvfb_pid.
start_display() {
  local number_file
  number_file="$(mktemp)"
  Xvfb -displayfd 3 -screen 0 1280x900x24 -nolisten tcp 3>"$number_file" >/dev/null 2>&1 &
  xvfb_pid=$!
  for _ in $(seq 100); do
    [ -s "$number_file" ] && break
    sleep 0.1
  done
  if [ ! -s "$number_file" ]; then
    rm -f "$number_file"
    echo "Xvfb did not start" >&2
    return 1
  fi
  export DISPLAY=":$(tr -d '\n' <"$number_file")"
  rm -f "$number_file"
}

# A session bus of our own with the accessibility bus on it, and the program's
# accessibility switched on, so find-control.py sees its controls. Programs
# started with a cleared environment (env -i) are not seen.
start_accessibility() {
  local started
  started="$(dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 2>/dev/null)" || {
    echo "no session bus could be started (dbus-daemon)" >&2
    return 1
  }
  export DBUS_SESSION_BUS_ADDRESS="$(sed -n 1p <<<"$started")"
  dbus_pid="$(sed -n 2p <<<"$started")"
  /usr/libexec/at-spi-bus-launcher --launch-immediately >/dev/null 2>&1 &
  a11y_pid=$!
  export QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1
  # The registry must run before the program starts, or the program stays
  # unlisted: a look at the empty desktop starts it.
  for _ in $(seq 50); do
    /usr/bin/python3 -c 'import gi; gi.require_version("Atspi", "2.0"); from gi.repository import Atspi
Atspi.get_desktop(0).get_child_count()' >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  echo "the accessibility bus did not start" >&2
  return 1
}

stop_display() {
  if [ -n "$a11y_pid" ]; then
    kill "$a11y_pid" 2>/dev/null || true
    wait "$a11y_pid" 2>/dev/null || true
  fi
  [ -z "$dbus_pid" ] || kill "$dbus_pid" 2>/dev/null || true
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  a11y_pid=""
  dbus_pid=""
  xvfb_pid=""
}

# Ends the program of app_pid and waits until its windows are gone, so the
# next program's windows are not confused with them.
stop_program() {
  [ -n "$app_pid" ] || return 0
  kill "$app_pid" 2>/dev/null || true
  wait "$app_pid" 2>/dev/null || true
  app_pid=""
  for _ in $(seq 50); do
    xdotool search --onlyvisible --name 'Vaultion Mobile' >/dev/null 2>&1 || break
    sleep 0.1
  done
}

# The window whose title matches, once it is mapped; fails after 20 s.
wait_window() {
  local id
  for _ in $(seq 200); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    if [ -n "$id" ]; then
      echo "$id"
      return 0
    fi
    sleep 0.1
  done
  echo "no window '$1' appeared" >&2
  return 1
}

# Where a control of the window titled like $1 lies (see find-control.py for
# the steps that name it): sets X, Y, WIDTH and HEIGHT.
find_control() {
  local box
  box="$(/usr/bin/python3 "$root/scripts/find-control.py" "$@")" || return 1
  read -r X Y WIDTH HEIGHT <<<"$box"
}

# The texts a window titled like $1 shows (or those of a control of it, with
# the steps of find-control.py), one a line, the window's title first.
window_texts() {
  /usr/bin/python3 "$root/scripts/find-control.py" --texts "$@"
}

# Clicks the middle of a control.
click_control() {
  find_control "$@" || return 1
  xdotool mousemove "$((X + WIDTH / 2))" "$((Y + HEIGHT / 2))" click 1
}

# The main window's controls by their place, whatever the language.
main_window_title='Standard Edition'
# A button of the Standard bar by its place: 1 Encrypt, 2 Decrypt.
click_bar_button() {
  click_control "$main_window_title" 'tool bar#1' "push button#$1"
}
# The address box's text.
click_address_box() {
  click_control "$main_window_title" 'tool bar#2' 'combo box' 'text'
}
# The Language bar's list.
click_language_box() {
  click_control "$main_window_title" 'tool bar#3' 'combo box'
}
# The list's empty part below its rows, clear of a scroll bar at its foot:
# the list takes the focus and the selection goes.
click_list_space() {
  find_control "$main_window_title" 'table' || return 1
  xdotool mousemove "$((X + WIDTH / 3))" "$((Y + HEIGHT - 40))" click 1
}

# Selects every row of the list, as Ctrl+A there does.
select_all_rows() {
  click_list_space
  sleep 0.3
  xdotool key ctrl+a
  sleep 0.3
}

# The report at the end of a file command, once it shows (its button does;
# the progress display of the job, of the same title, has none): sets
# "report" to its window.
wait_report() {
  find_control '^Vaultion Mobile$' 'push button' || return 1
  report="$(wait_window '^Vaultion Mobile$')"
}

# Selects a row of the list by typing the start of its name there.
select_row() {
  click_list_space
  sleep 0.3
  xdotool type --delay 60 "$1"
  sleep 0.3
}

# Agrees to the start screen and logs in with the encrypted fixture's
# password; sets main to the main window. The first argument names a picture
# of the start screen, the second one of the password prompt as typed (either
# may be empty).
log_in() {
  local start prompt
  start="$(wait_window '^Vaultion Mobile$')" || return 1
  [ -z "${1:-}" ] || shot "$start" "$1"
  click_control '^Vaultion Mobile$' 'push button:I Agree' || return 1
  prompt="$(wait_window '^Quillmere - Vaultion Mobile$')" || return 1
  xdotool windowfocus --sync "$prompt" 2>/dev/null || xdotool windowfocus "$prompt"
  # The non-ASCII letter goes alone: xdotool maps it to a spare key first,
  # and a letter typed in the same breath may reach the window unmapped.
  xdotool type --delay 30 'Fixture p'
  sleep 0.3
  xdotool key --delay 100 adiaeresis
  sleep 0.3
  xdotool type --delay 30 'ssword 1'
  [ -z "${2:-}" ] || shot "$prompt" "$2"
  xdotool key Return
  main="$(wait_window "$main_window_title")"
}

# The file a picture goes to, in shot_path: NAME.png as given; a NAME
# without ".png" gets the next number, in the order the pictures are taken
# ("03-NAME.png").
shot_file() {
  case "$1" in
    *.png) shot_path="$out/$1" ;;
    *)
      shot_count=$((shot_count + 1))
      printf -v shot_path '%s/%02d-%s.png' "$out" "$shot_count" "$1"
      ;;
  esac
}

# A picture of a window.
shot() {
  shot_file "$2"
  sleep 0.7
  xwd -silent -id "$1" | convert xwd:- "$shot_path"
  echo "saved $shot_path"
}

# The whole screen cut to the window and a margin to its right, for pop-up
# menus, which are windows of their own.
shot_screen() {
  shot_file "$2"
  sleep 0.7
  eval "$(xdotool getwindowgeometry --shell "$1")"
  import -window root -crop "$((WIDTH + 40))x${HEIGHT}+${X}+${Y}" +repage "$shot_path"
  echo "saved $shot_path"
}

# The whole screen. (xwd of the root window leaves some windows black on
# Xvfb; import takes them as shown.)
shot_root() {
  shot_file "$1"
  sleep 0.7
  import -window root "$shot_path"
  echo "saved $shot_path"
}

# Asks a window to close as a window manager's close button does (the
# WM_DELETE_WINDOW message); the display has no window manager to send it.
close_window() {
  python3 - "$1" <<'PYTHON'
import ctypes
import sys

x11 = ctypes.CDLL("libX11.so.6")
x11.XOpenDisplay.restype = ctypes.c_void_p
x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
x11.XInternAtom.restype = ctypes.c_ulong
x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]


class ClientMessage(ctypes.Structure):
    _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                ("display", ctypes.c_void_p), ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]


class Event(ctypes.Union):
    _fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]


x11.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.POINTER(Event)]
x11.XFlush.argtypes = [ctypes.c_void_p]
display = x11.XOpenDisplay(None)
if not display:
    sys.exit("cannot open the display")
window = int(sys.argv[1])
event = Event()
event.xclient.type = 33  # ClientMessage
event.xclient.window = window
event.xclient.message_type = x11.XInternAtom(display, b"WM_PROTOCOLS", 0)
event.xclient.format = 32
event.xclient.data[0] = x11.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
x11.XSendEvent(display, window, 0, 0, ctypes.byref(event))
x11.XFlush(display)
PYTHON
}
