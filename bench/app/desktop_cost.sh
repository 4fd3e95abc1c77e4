#!/usr/bin/env bash
# What the desktop player costs while it plays and while it idles, and how late its frames reach
# the display server.
#
#   bench/app/desktop_cost.sh RKORA SCENARIO [SECONDS]
#
# Runs RKORA on a private Xvfb screen of 1024 x 768 (and a PulseAudio null sink when pulseaudio is
# installed, else SDL's dummy audio): SCENARIO with MultiTask on, with it off, the program with
# nothing loaded, and the program after SCENARIO (the demo) has ended. The CPU figure is the share
# of one core from /proc over SECONDS (20 by default), after a second to settle (from 40 s on for
# the run that has ended). The delay comes from a separate run with RKORA_PRESENT_LOG:
# for every presentation, from when the run asked for it to when the window's content holding it
# went to the display server; p50 and p99 in milliseconds.
set -euo pipefail

rkora=$(realpath "$1")
scenario=$(realpath "$2")
seconds=${3:-20}
work=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

export XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime HOME=$work/home
mkdir -p "$XDG_CONFIG_HOME/rkora" "$XDG_RUNTIME_DIR" "$HOME"
chmod 700 "$XDG_RUNTIME_DIR"

# A private X server; -displayfd tells which display number it took.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 -u "$displayfd" number
export DISPLAY=:$number QT_QPA_PLATFORM=xcb

if command -v pulseaudio >/dev/null; then
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --disable-shm=no \
    --load="module-native-protocol-unix" --load="module-null-sink" >/dev/null 2>&1 &
  pids+=($!)
  export SDL_AUDIODRIVER=pulseaudio
  for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
  audio="PulseAudio null sink"
else
  export SDL_AUDIODRIVER=dummy
  audio="SDL dummy audio"
fi

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# measure NAME MULTITASK SETTLE [ARGS...]: prints the share of one core over SECONDS, starting
# SETTLE seconds after the program.
measure() {
  local name=$1 multitask=$2 settle=$3
  shift 3
  printf '[OPTIONS]\nRK_MULTITASK=%s\n' "$multitask" > "$XDG_CONFIG_HOME/rkora/KORA32.INI"
  "$rkora" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$settle"
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v n="$name" -v d=$((after - before)) -v t="$ticks" -v s="$seconds" \
    'BEGIN { printf "%-28s %5.2f %% of one core\n", n, 100 * d / t / s }'
}

# delay NAME MULTITASK: p50 and p99 of the presentation delay.
delay() {
  local name=$1 multitask=$2 log=$work/present.log
  printf '[OPTIONS]\nRK_MULTITASK=%s\n' "$multitask" > "$XDG_CONFIG_HOME/rkora/KORA32.INI"
  RKORA_PRESENT_LOG=$log "$rkora" "$scenario" >/dev/null 2>&1 &
  local pid=$!
  sleep $((seconds + 1))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk '{ print ($2 - $1) / 1000 }' "$log" | sort -g | awk -v n="$name" '
    function at(q,  i) { i = int(NR * q + 0.5); if (i < 1) i = 1; return d[i] }
    { d[NR] = $1 }
    END {
      if (NR == 0) { printf "%-28s no presentations logged\n", n; exit }
      printf "%-28s %d presentations, delay p50 %.3f ms, p99 %.3f ms, max %.3f ms\n", n, NR,
             at(0.50), at(0.99), d[NR]
    }'
}

echo "rkora: $rkora"
echo "scenario: $scenario; Xvfb 1024x768; $audio; ${seconds} s each"
measure "playing, MultiTask on" 1 1 "$scenario"
measure "playing, MultiTask off" 0 1 "$scenario"
measure "idle (nothing loaded)" 1 1
# The demo ends after about 30 s (its prompt goes on by itself); what is left is the window and
# the open sound device.
measure "idle after the demo ended" 1 40 "$scenario"
delay "presentation, MultiTask on" 1
delay "presentation, MultiTask off" 0
