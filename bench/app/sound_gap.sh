#!/usr/bin/env bash
# How far the desktop player's sounds are from the times the scenario gives them: the gap between
# the onsets of the first two sounds as heard, against the same gap in `rks trace`.
#
#   bench/app/sound_gap.sh RKORA RKS SCENARIO [REPEATS [MULTITASK]]
#
# Runs RKORA on a private Xvfb screen with a PulseAudio null sink and records the sink's monitor.
# The null sink runs without rewinds and is kept running by a quiet tone, so the recording keeps
# real time through the silences. The first sound must end (a second of quiet) before the second
# starts, as the demo's chime and hum do. Prints one line per run (REPEATS, 3 by default);
# MULTITASK is the option's value (1 by default).
set -euo pipefail

rkora=$(realpath "$1")
rks=$(realpath "$2")
scenario=$(realpath "$3")
repeats=${4:-3}
multitask=${5:-1}

# The trace's gap between the first two plays, in milliseconds.
expected=$("$rks" trace "$scenario" | awk -F'"t":' '/"op":"play"/ { split($2, a, ","); t[++n] = a[1] }
  END { if (n < 2) exit 1; print t[2] - t[1] }')
seconds=$((expected / 1000 + 4))

source "$(dirname "$0")/private_session.sh"

printf '[OPTIONS]\nRK_MULTITASK=%s\n' "$multitask" > "$XDG_CONFIG_HOME/rkora/KORA32.INI"
start_null_sink norewinds=1

# A tone far below the sounds' level (amplitude 60 of 32767).
python3 -c "
import math, struct, sys
sys.stdout.buffer.write(b''.join(struct.pack('<h', int(60 * math.sin(i * 0.3)))
                                 for i in range(44100 * ($seconds * $repeats + 10))))" > "$work/tone.raw"
format=(--format=s16le --rate=44100 --channels=1 --raw)
pacat --playback --latency-msec=20 "${format[@]}" "$work/tone.raw" &
pids+=($!)

echo "rkora: $rkora; scenario: $scenario; MultiTask $multitask; the trace's gap $expected ms"
for run in $(seq "$repeats"); do
  parec --latency-msec=10 --device=null.monitor "${format[@]}" > "$work/heard.raw" &
  recorder=$!
  sleep 0.5
  "$rkora" "$scenario" >/dev/null 2>&1 &
  player=$!
  sleep "$seconds"
  kill "$player" "$recorder"
  wait "$player" "$recorder" 2>/dev/null || true
  python3 - "$work/heard.raw" "$expected" <<'PY'
import struct, sys
data = open(sys.argv[1], 'rb').read()
samples = struct.unpack('<%dh' % (len(data) // 2), data[:len(data) // 2 * 2])
rate, loud = 44100, 300

def onset(start):
    return next((i for i in range(start, len(samples)) if abs(samples[i]) > loud), None)

first = onset(0)
if first is None:
    sys.exit('nothing heard')
# The first sound's end: the start of a second of quiet.
end, quiet = first, 0
while end < len(samples) and quiet <= rate:
    quiet = quiet + 1 if abs(samples[end]) <= loud else 0
    end += 1
second = onset(end)
if second is None:
    sys.exit('no second sound heard')
gap = (second - first) * 1000 / rate
print('gap %.1f ms, off by %+.1f ms' % (gap, gap - float(sys.argv[2])))
PY
done
