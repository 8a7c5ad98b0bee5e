#!/usr/bin/env bash
# The shown console's cost against its floor, in one run. Starts a private
# Xvfb, then the console on it with four emulated boxes (the first with a
# 7k card) and the windows it opens by itself, started twice in a fresh
# home (the second start is the measured one). It measures, each for
# SECONDS: the console idle; the console while four input meters of the
# first box move at 30 Hz (driven through VXO_SIM_CONTROL); idle again
# after them; idle and meters headless. Then the floor program
# (bench_display_floor) presents the console's own rate and rectangle area
# through the window's framebuffer, and through a renderer, for the same
# time. Run by hand, not by CI:
#
#   bench/display-idle.sh [BUILD_DIR] [SECONDS] [DISPLAY_NUMBER]   (defaults: build, 10, 179)
#
# Figures come from /proc (the share of one core: user + system time) and
# the display's counters (VXO_DISPLAY_STATS). Targets: the console within
# 1.5 x the framebuffer floor and under 2 % of a core with meters moving,
# meters redrawn about 30 times a second, no present while idle.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
number=${3:-179}
settle=12
console=$build/bin/vxoconsole
ae=$build/bin/vxo-ae
floor=$build/bin/bench_display_floor
for tool in Xvfb python3; do
  command -v "$tool" >/dev/null || { echo "$tool is not installed (scripts/deps.sh installs it)" >&2; exit 2; }
done
[[ -x $console && -x $ae && -x $floor ]] || { echo "build $console, $ae and $floor first" >&2; exit 2; }
[[ -d $build/VXOConsole.app/Contents/Resources ]] || { echo "build the bundle's resources first (the default target)" >&2; exit 2; }

ticks=$(getconf CLK_TCK)
scratch=$(mktemp -d)
xvfb=""
cleanup() {
  [[ -n $xvfb ]] && kill "$xvfb" 2>/dev/null && wait "$xvfb" 2>/dev/null
  rm -rf -- "$scratch"
}
trap cleanup EXIT

Xvfb ":$number" -screen 0 1700x1100x24 -nolisten tcp >"$scratch/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 50); do [[ -e /tmp/.X11-unix/X$number ]] && break; sleep 0.1; done
kill -0 "$xvfb" 2>/dev/null || { echo "Xvfb :$number did not start" >&2; cat "$scratch/xvfb.log" >&2; exit 1; }

cpu_ticks() { # utime + stime of a process (or, as PID/task/TID, one of its threads), in clock ticks
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }
  set -- $stat
  echo $(( ${12} + ${13} ))
}

stat_of() { awk -v k="$2" '$1 == k { print $2 }' "$1"; }

# Moves input meter words 0-3 of box 1 at RATE Hz for SECONDS.
drive_meters() {
  python3 - "$1" "$2" "$3" <<'EOF'
import math, socket, sys, time
path, seconds, rate = sys.argv[1], float(sys.argv[2]), float(sys.argv[3])
s = socket.socket(socket.AF_UNIX)
s.connect(path)
f = s.makefile("rw")
start, n = time.monotonic(), 0
while time.monotonic() - start < seconds:
    # The four lines in one write, then their answers: the simulator's
    # control thread, in the console's process, wakes once a frame.
    for word in range(4):
        value = int((0.5 + 0.45 * math.sin(n * 0.7 + word)) * 2**31)
        f.write(f"set 1 meter={word}:{value}\n")
    f.flush()
    for word in range(4):
        f.readline()
    n += 1
    time.sleep(max(0.0, start + n / rate - time.monotonic()))
EOF
}

home=$scratch/home
run=$home/run
mkdir -p "$home/config" "$home/data" "$run"
chmod 700 "$run"
# From the second start on, each box (reset to its factory state) asks
# whether to keep the console's stored state: answered, so that the idle
# measured is the main loop's and not a modal dialog's.
printf 'cancel\n%.0s' 1 2 3 4 >"$scratch/answers"
start_console() { # MODE (shown or headless); sets pid
  local mode=$1
  env HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_DATA_HOME="$home/data" XDG_RUNTIME_DIR="$run" \
    DISPLAY=":$number" VXO_SIM_BOXES=TRV-8:1:card=1,TRV-8:2,TRV-8:3,TRV-8:4 VXO_SIM_CONTROL="$run/sim" \
    VXO_DISPLAY_STATS="$run/stats" VXO_ANSWERS="$scratch/answers" $([[ $mode == headless ]] && echo VXO_DISPLAY=headless) \
    "$console" >>"$home/out.log" 2>&1 &
  pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "the console exited early" >&2; tail -20 "$home/out.log" >&2; exit 1; }
}
quit_console() {
  XDG_RUNTIME_DIR=$run "$ae" vCon aevt quit >/dev/null 2>&1 || kill "$pid"
  wait "$pid" 2>/dev/null || true
}

# One measuring window: prints "CPU% PRESENTS/s FRAMES/s PIXELS/PRESENT MAIN%",
# MAIN% the main thread's share (the rest: the driver's work loops and
# engines, the emulated bus and boxes, the simulator's control thread).
window() { # WHAT (idle or meters)
  sleep 1.2  # a fresh stats file
  local c0 p0 f0 x0 t0 c1 p1 f1 x1 t1 m0 m1
  m0=$(cpu_ticks "$pid/task/$pid")
  c0=$(cpu_ticks "$pid") p0=$(stat_of "$run/stats" presents) f0=$(stat_of "$run/stats" changed_frames)
  x0=$(stat_of "$run/stats" presented_pixels) t0=$(stat_of "$run/stats" time)
  if [[ $1 == meters ]]; then drive_meters "$run/sim" "$seconds" 30; else sleep "$seconds"; fi
  sleep 1.2
  c1=$(cpu_ticks "$pid") p1=$(stat_of "$run/stats" presents) f1=$(stat_of "$run/stats" changed_frames)
  x1=$(stat_of "$run/stats" presented_pixels) t1=$(stat_of "$run/stats" time)
  m1=$(cpu_ticks "$pid/task/$pid")
  awk -v c=$(( c1 - c0 )) -v hz="$ticks" -v p=$(( p1 - p0 )) -v f=$(( f1 - f0 )) -v x=$(( x1 - x0 )) \
    -v m=$(( m1 - m0 )) -v t0="$t0" -v t1="$t1" \
    'BEGIN { s = t1 - t0; printf "%.2f %.1f %.1f %d %.2f\n", 100 * c / hz / s, p / s, f / s, (p > 0 ? x / p : 0), 100 * m / hz / s }'
}

start_console shown
quit_console
start_console shown
read -r idle_cpu idle_presents idle_frames _ <<<"$(window idle)"
read -r cpu presents frames pixels main <<<"$(window meters)"
# Idle again: the meters stopped, their holds kept (the console's meters do not reset them).
read -r after_cpu after_presents _ <<<"$(window idle)"
rss=$(awk '/VmRSS/ { print $2 / 1024 }' "/proc/$pid/status")
quit_console
start_console headless
read -r hl_idle_cpu _ hl_idle_frames _ <<<"$(window idle)"
read -r hl_cpu _ hl_frames _ hl_main <<<"$(window meters)"
hl_rss=$(awk '/VmRSS/ { print $2 / 1024 }' "/proc/$pid/status")
quit_console

# The floors: the console's rate and area per present, four rectangles as the four meters.
side=$(awk -v p="$pixels" 'BEGIN { s = int(sqrt(p / 4)); print (s < 1 ? 1 : s) }')
# The floor's time is read as a waited child's (its whole life, start-up included).
children_ticks() { # sets kids: this (sub)shell's waited children's time, with no subshell of its own
  local stat
  read -r stat <"/proc/$BASHPID/stat"
  stat=${stat##*) }
  set -- $stat
  kids=$(( ${14} + ${15} ))
}
floor_share() { # MODE
  local before after kids
  children_ticks
  before=$kids
  # SDL's own start-up leaves a bus library allocation behind: not the floor's to report.
  ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:}detect_leaks=0 DISPLAY=":$number" "$floor" "$1" "$seconds" "${presents%.*}" 4 "$side" "$side" >/dev/null
  children_ticks
  after=$kids
  awk -v t=$(( after - before )) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.2f", 100 * t / hz / s }'
}
fb=$(floor_share framebuffer)
rd=$(floor_share renderer)
rf=$(floor_share renderer-full)

printf 'shown console, idle:          %6s %% core  %5s presents/s  (target: 0 presents/s)\n' "$idle_cpu" "$idle_presents"
printf 'shown console, meters moving: %6s %% core  %5s presents/s  %5s meter redraws/s  %d pixels a present  RSS %.0f MB\n' \
  "$cpu" "$presents" "$frames" "$pixels" "$rss"
printf '  of which the main thread:    %6s %% core  (the rest: driver, emulated bus and boxes, simulator control)\n' "$main"
printf 'shown console, idle after:    %6s %% core  %5s presents/s  (the meters stopped, their holds kept)\n' "$after_cpu" "$after_presents"
printf 'headless, idle:               %6s %% core  %5s changed frames/s\n' "$hl_idle_cpu" "$hl_idle_frames"
printf 'headless, meters moving:      %6s %% core  %5s meter redraws/s  RSS %.0f MB\n' "$hl_cpu" "$hl_frames" "$hl_rss"
printf '  of which the main thread:    %6s %% core\n' "$hl_main"
printf 'floor, framebuffer:           %6s %% core  (the same rate and area)\n' "$fb"
printf 'floor, renderer, rectangles:  %6s %% core\n' "$rd"
printf 'floor, renderer, whole frame: %6s %% core\n' "$rf"
awk -v c="$cpu" -v f="$fb" 'BEGIN { printf "console / framebuffer floor:  %6.2f x  (target: 1.5 x, under 2 %% of a core)\n", (f > 0 ? c / f : 0) }'
