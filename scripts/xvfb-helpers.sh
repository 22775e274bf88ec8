# Sourced by the scripts that drive the real program under Xvfb: a display of
# their own, waiting for a window, and a picture of one (into "$out").

# A display of our own: the first free number from 90 on. Sets DISPLAY and
# xvfb_pid.
start_display() {
  display=90
  while [ -e "/tmp/.X11-unix/X$display" ] || [ -e "/tmp/.X$display-lock" ]; do display=$((display + 1)); done
  Xvfb ":$display" -screen 0 1280x900x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY=":$display"
  for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done 2>/dev/null || sleep 1
}

# The window whose title matches, once it is mapped; fails after 20 s.
wait_window() {
  local id
  for _ in $(seq 200); do
    id="$(xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1 || true)"
    if [ -n "$id" ]; then echo "$id"; return 0; fi
    sleep 0.1
  done
  echo "no window '$1' appeared" >&2
  return 1
}

shot() {
  sleep 0.7
  xwd -silent -id "$1" | convert xwd:- "$out/$2"
  echo "saved $out/$2"
}
