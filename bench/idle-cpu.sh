#!/usr/bin/env bash
# The idle console's cost: starts the console headless with 0, 1, 4 and 8
# emulated boxes, one after the other, each in a fresh home, lets it settle,
# then prints the share of one core it used over the measuring window
# (user + system time from /proc). Run by hand, not by CI:
#
#   bench/idle-cpu.sh [BUILD_DIR] [SECONDS]      (defaults: build, 10)
#
# The console with no box is the baseline of the same run: what is left
# once the boxes' polling is taken away. Target: under 2 % of one core
# with four boxes polled every 1/30 s.
set -euo pipefail

build=${1:-build}
seconds=${2:-10}
settle=3
console=$build/bin/vxoconsole
ae=$build/bin/vxo-ae
[[ -x $console && -x $ae ]] || { echo "build $console and $ae first" >&2; exit 2; }

ticks=$(getconf CLK_TCK)
scratch=$(mktemp -d)
trap 'rm -rf -- "$scratch"' EXIT

cpu_ticks() { # utime + stime of a process, in clock ticks
  local stat
  stat=$(<"/proc/$1/stat")
  stat=${stat##*) }          # the fields after the command name
  set -- $stat
  echo $(( ${12} + ${13} ))
}

boxes_for() { # N TRV-8 boxes with serials 1..N
  local list="" i
  for (( i = 1; i <= $1; i++ )); do list+="${list:+,}TRV-8:$i"; done
  echo "$list"
}

measure() { # prints the per-cent of one core over the window
  local n=$1 home=$scratch/home-$1 pid start end
  mkdir -p "$home/config" "$home/data" "$home/run"
  chmod 700 "$home/run"
  HOME=$home XDG_CONFIG_HOME=$home/config XDG_DATA_HOME=$home/data XDG_RUNTIME_DIR=$home/run \
    VXO_DISPLAY=headless VXO_SIM_BOXES=$(boxes_for "$n") \
    "$console" >"$home/out.log" 2>&1 &
  pid=$!
  sleep "$settle"
  kill -0 "$pid" 2>/dev/null || { echo "console with $n boxes exited early" >&2; cat "$home/out.log" >&2; exit 1; }
  start=$(cpu_ticks "$pid")
  sleep "$seconds"
  end=$(cpu_ticks "$pid")
  XDG_RUNTIME_DIR=$home/run "$ae" vCon aevt quit >/dev/null 2>&1 || kill "$pid"
  wait "$pid" 2>/dev/null || true
  awk -v t=$(( end - start )) -v hz="$ticks" -v s="$seconds" 'BEGIN { printf "%.1f", 100 * t / hz / s }'
}

baseline=$(measure 0)
printf '%-8s %8s   %s\n' boxes "% core" "(target: 4 boxes < 2 %; baseline: no box)"
printf '%-8s %8s\n' 0 "$baseline"
for n in 1 4 8; do
  printf '%-8s %8s\n' "$n" "$(measure "$n")"
done
