#!/usr/bin/env bash
# What the desktop player costs while it plays and while it idles, and how late its frames reach
# the display server.
#
#   bench/app/desktop_cost.sh RKORA SCENARIO [SECONDS [REPEATS]]
#
# Runs RKORA on a private Xvfb screen of 1024 x 768 (and a PulseAudio null sink when pulseaudio is
# installed, else SDL's dummy audio): SCENARIO with MultiTask on, with it off, the program with
# nothing loaded, and the program after SCENARIO (the demo) has ended. The CPU figure is the share
# of one core from /proc over SECONDS (20 by default), after a second to settle (from 40 s on for
# the run that has ended). The delay comes from a separate run with RKORA_PRESENT_LOG:
# for every presentation, from when the run asked for it to when the window's content holding it
# went to the display server; p50 and p99 in milliseconds. Each figure is the median of REPEATS
# runs (3 by default): on a machine that others share, single runs scatter by half a point.
set -euo pipefail

rkora=$(realpath "$1")
scenario=$(realpath "$2")
seconds=${3:-20}
repeats=${4:-3}
source "$(dirname "$0")/private_session.sh"

if command -v pulseaudio >/dev/null; then
  start_null_sink
  audio="PulseAudio null sink"
else
  export SDL_AUDIODRIVER=dummy
  audio="SDL dummy audio"
fi

ticks=$(getconf CLK_TCK)
# utime + stime of a process, in clock ticks.
cpu_ticks() { awk '{print $14 + $15}' "/proc/$1/stat"; }

# The median of the numbers on standard input.
median() { sort -g | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

# cpu_share MULTITASK SETTLE [ARGS...]: the share of one core over SECONDS, from SETTLE seconds
# after the start.
cpu_share() {
  local multitask=$1 settle=$2
  shift 2
  printf '[OPTIONS]\nRK_MULTITASK=%s\n' "$multitask" > "$XDG_CONFIG_HOME/rkora/KORA32.INI"
  "$rkora" "$@" >/dev/null 2>&1 &
  local pid=$!
  sleep "$settle"
  local before after
  before=$(cpu_ticks "$pid")
  sleep "$seconds"
  after=$(cpu_ticks "$pid")
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk -v d=$((after - before)) -v t="$ticks" -v s="$seconds" 'BEGIN { print 100 * d / t / s }'
}

# measure NAME MULTITASK SETTLE [ARGS...]
measure() {
  local name=$1
  shift
  local share
  share=$(for _ in $(seq "$repeats"); do cpu_share "$@"; done | median)
  printf '%-28s %5.2f %% of one core\n' "$name" "$share"
}

# delays MULTITASK: "presentations p50 p99" of one run, in milliseconds.
delays() {
  local log=$work/present.log
  printf '[OPTIONS]\nRK_MULTITASK=%s\n' "$1" > "$XDG_CONFIG_HOME/rkora/KORA32.INI"
  RKORA_PRESENT_LOG=$log "$rkora" "$scenario" >/dev/null 2>&1 &
  local pid=$!
  sleep $((seconds + 1))
  kill "$pid"; wait "$pid" 2>/dev/null || true
  awk '{ print ($2 - $1) / 1000 }' "$log" | sort -g | awk '
    function at(q,  i) { i = int(NR * q + 0.5); if (i < 1) i = 1; return d[i] }
    { d[NR] = $1 }
    END { if (NR == 0) print 0, 0, 0; else print NR, at(0.50), at(0.99) }'
}

# delay NAME MULTITASK: the medians of the presentation count, p50 and p99 over the runs.
delay() {
  local name=$1 runs=$work/delays
  for _ in $(seq "$repeats"); do delays "$2"; done > "$runs"
  printf '%-28s %d presentations, delay p50 %.3f ms, p99 %.3f ms\n' "$name" \
    "$(cut -d' ' -f1 "$runs" | median)" "$(cut -d' ' -f2 "$runs" | median)" \
    "$(cut -d' ' -f3 "$runs" | median)"
}

echo "rkora: $rkora"
echo "scenario: $scenario; Xvfb 1024x768; $audio; ${seconds} s each, median of $repeats"
measure "playing, MultiTask on" 1 1 "$scenario"
measure "playing, MultiTask off" 0 1 "$scenario"
measure "idle (nothing loaded)" 1 1
# The demo ends after about 30 s (its prompt goes on by itself); what is left is the window and
# the open sound device.
measure "idle after the demo ended" 1 40 "$scenario"
delay "presentation, MultiTask on" 1
delay "presentation, MultiTask off" 0
