#!/usr/bin/env bash
# How fast `rks render` makes a scenario's MP4, GIF and PNG frames, as a factor of the run's own length, beside
# the ffmpeg command line encoding the same frames with the same codec settings in the same run.
#
#   bench/tools/render_speed.sh RKS SCENARIO [CORES [REPEATS]]
#
# CORES is a taskset list (all by default); each time is the best of REPEATS runs (3 by default).
# The frames for ffmpeg come from decoding rks's own files, so both encode the same pictures:
# libx264 ultrafast, crf 18, tune animation, no B-frames, at most four threads, yuv420p; GIF
# through ffmpeg's default palette path; PNG frames one a presentation (rks writes them indexed,
# ffmpeg as it writes RGB frames by default; when all frames have one size). Needs the ffmpeg and
# ffprobe commands.
set -euo pipefail

rks=$(realpath "$1")
scenario=$(realpath "$2")
cores=${3:-0-$(($(nproc --all) - 1))}
repeats=${4:-3}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"

best() {
  local b=999999 s
  for _ in $(seq "$repeats"); do
    /usr/bin/time -o time.txt -f "%e" taskset -c "$cores" "$@" >/dev/null 2>&1
    s=$(tail -1 time.txt)
    b=$(awk -v a="$s" -v b="$b" 'BEGIN { print (a < b) ? a : b }')
  done
  echo "$b"
}
factor() { awk -v d="$length" -v t="$1" 'BEGIN { printf "%.2f s = %.1fx", t, d / t }'; }

"$rks" render "$scenario" -o run.mp4 -q
"$rks" render "$scenario" -o run.gif -q
length=$(ffprobe -v error -show_entries format=duration -of csv=p=0 run.mp4)
size=$(ffprobe -v error -select_streams v -show_entries stream=width,height -of csv=s=x:p=0 run.mp4)
ffmpeg -v error -i run.mp4 -f rawvideo -pix_fmt rgb24 -fps_mode passthrough frames.rgb
ffmpeg -v error -i run.gif -f rawvideo -pix_fmt rgb24 -fps_mode passthrough gif.rgb
frame=$((${size%x*} * ${size#*x} * 3))
echo "scenario $(basename "$scenario"): ${length} s, ${size}, cores $cores, best of $repeats"
echo "MP4 ($(($(stat -c%s frames.rgb) / frame)) frames)"
echo "  rks render:  $(factor "$(best "$rks" render "$scenario" -o a.mp4 -q)")"
echo "  ffmpeg:      $(factor "$(best ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s "$size" \
  -r 100 -i frames.rgb -c:v libx264 -preset ultrafast -crf 18 -tune animation -bf 0 \
  -threads 4 -pix_fmt yuv420p b.mp4)")"
echo "GIF ($(($(stat -c%s gif.rgb) / frame)) frames)"
echo "  rks render:  $(factor "$(best "$rks" render "$scenario" -o a.gif -q)")"
echo "  ffmpeg:      $(factor "$(best ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 -s "$size" \
  -r 50 -i gif.rgb -c:v gif -pix_fmt pal8 b.gif)")"
"$rks" render "$scenario" -o frames/ -q
if [ "$(awk 'NR > 1 { print $3 "x" $4 }' frames/frames.txt | sort -u | wc -l)" = 1 ]; then
  png_size=$(awk 'NR == 2 { print $3 "x" $4 }' frames/frames.txt)
  ffmpeg -v error -framerate 100 -i frames/frame_%06d.png -f rawvideo -pix_fmt rgb24 png.rgb
  echo "PNG frames ($(($(wc -l <frames/frames.txt) - 1)) frames of $png_size)"
  echo "  rks render:  $(factor "$(best "$rks" render "$scenario" -o a/ -q)")"
  mkdir -p b
  echo "  ffmpeg:      $(factor "$(best ffmpeg -v error -y -f rawvideo -pix_fmt rgb24 \
    -s "$png_size" -i png.rgb -f image2 b/frame_%06d.png)")"
fi
