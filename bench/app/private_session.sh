# Sourced by the desktop benchmarks: a private session for the player. Sets `work` (a scratch
# folder), `pids` (processes to end on exit) and a trap that ends them and removes the folder;
# points the configuration, runtime and home folders into `work`; and starts a private Xvfb of
# 1024 x 768 with DISPLAY set to it. Add a PulseAudio server with start_null_sink.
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

# -displayfd tells which display number the server took.
exec {displayfd}<> <(:)
Xvfb -displayfd "$displayfd" -screen 0 1024x768x24 -nolisten tcp >/dev/null 2>&1 &
pids+=($!)
read -r -t 10 -u "$displayfd" number
export DISPLAY=:$number QT_QPA_PLATFORM=xcb

# start_null_sink [SINK OPTIONS...]: a PulseAudio server with a null sink, for SDL to play into.
start_null_sink() {
  pulseaudio -n --daemonize=no --exit-idle-time=-1 --load="module-native-protocol-unix" \
    --load="module-null-sink $*" >/dev/null 2>&1 &
  pids+=($!)
  export SDL_AUDIODRIVER=pulseaudio
  for _ in $(seq 50); do [ -S "$XDG_RUNTIME_DIR/pulse/native" ] && break; sleep 0.1; done
}
