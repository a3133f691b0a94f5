#!/usr/bin/env bash
# Shows a world: starts the world host on it and a viewer connected to it.
# On the user's display when there is one; with no display the viewer runs
# on a virtual one (Xvfb), a screenshot is saved once the world is drawn,
# and both end. Ending the viewer ends the world host (its archive is
# written back).
#
#   show-world.sh [WORLD [SCREENSHOT.png]]
set -euo pipefail

bin=${ORVANE_BIN:-/usr/orvane/bin}
world=${1:-/usr/orvane/worlds/sample-world.ar}
screenshot=${2:-$PWD/orvane-screenshot.png}
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d /tmp/orvane-show-XXXXXX)
host_log=$work/worldhost.log
viewer_log=$work/viewer.log
host_pid=
xvfb_pid=

finish() {
  # The world host and its file server share a process group.
  if [ -n "$host_pid" ]; then
    kill -TERM -- "-$host_pid" 2>/dev/null || true
    wait "$host_pid" 2>/dev/null || true
  fi
  if [ -n "$xvfb_pid" ]; then
    kill "$xvfb_pid" 2>/dev/null || true
    wait "$xvfb_pid" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap finish EXIT

port_is_open() { (exec 3<>/dev/tcp/127.0.0.1/12345) 2>/dev/null; }

setsid "$bin/worldhost" "$world" >"$host_log" 2>&1 &
host_pid=$!
for _ in $(seq 300); do
  port_is_open && break
  kill -0 "$host_pid" 2>/dev/null || { cat "$host_log" >&2; echo "The world host did not start." >&2; exit 1; }
  sleep 0.1
done
echo "World host running on $world (log: $host_log while it runs)."

if [ -n "${DISPLAY:-}" ]; then
  echo "Starting the viewer on $DISPLAY; Escape or closing its window ends both."
  status=0
  "$bin/viewer" localhost || status=$?
  exit "$status"
fi

echo "No display: running the viewer on a virtual screen to take a screenshot."
mkdir "$work/screen"
Xvfb -displayfd 9 -screen 0 1024x768x24 -fbdir "$work/screen" -noreset -nolisten tcp 9>"$work/display" \
  >/dev/null 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
display=:$(head -n1 "$work/display")
DISPLAY=$display SDL_VIDEODRIVER=x11 LIBGL_ALWAYS_SOFTWARE=1 SDL_AUDIODRIVER=dummy \
  "$bin/viewer" localhost >"$viewer_log" 2>&1 &
viewer_pid=$!
# The world is drawn once its models are loaded and a few frames went by.
for _ in $(seq 600); do
  kill -0 "$viewer_pid" 2>/dev/null || { cat "$viewer_log" >&2; echo "The viewer ended early." >&2; exit 1; }
  grep -q "^The default font is" "$viewer_log" && ! tail -n1 "$viewer_log" | grep -q "\.\.\.$" &&
    grep -q "Loading the model .*\.\.\. done" "$viewer_log" && break
  sleep 0.1
done
sleep 2
# Take the role offered last (its button sits at the top right), so
# that the world's own camera shows it.
DISPLAY=$display xdotool mousemove 900 41 click 1 >/dev/null 2>&1 || true
sleep 3
python3 "$here/xwd-to-png.py" "$work/screen/Xvfb_screen0" "$screenshot"
kill "$viewer_pid" 2>/dev/null || true
wait "$viewer_pid" 2>/dev/null || true
echo "Screenshot of the world saved as $screenshot"
