#!/usr/bin/env bash
# Writes, into the folder given as the only argument, the flash-and-beep
# pictures and sound (see flashbeep.sh) as ordinary encoders make files the
# player must either play whole or refuse with its reason:
#   kinds_720x576_bframes.mp4    6 s, 720x576 with x264's defaults (High,
#                                B-frames), AAC 48 kHz stereo: the largest
#                                pictures the player shows
#   kinds_1280x720_bframes.mp4   2 s, the same at 1280x720
#   kinds_1920x1080_bframes.mp4  2 s, the same at 1920x1080
#   kinds_high10.mp4             2 s, 352x288 High 10 (10-bit 4:2:0)
#   kinds_high422.mp4            2 s, 352x288 High 4:2:2 (8-bit 4:2:2)
#   kinds_high444.mp4            2 s, 352x288 High 4:4:4 Predictive
#   kinds_hevc_aac.mp4           2 s, 352x288 HEVC with AAC
#   kinds_mp3.mp4                6 s, 352x288 H.264 with MP3 sound
#   kinds_start_36000s.mp4       6 s, 352x288 H.264 and AAC whose first
#                                time stamp is 36,000 s
#   kinds_edit_cut.mp4           6.5 s, cut from a 7 s file 0.5 s in by an
#                                edit list (stream copy): the pictures from
#                                its key frame to the cut are in the file
#                                but come before its start
#   kinds_rotated.mp4            6 s, 352x288 H.264 and AAC with a rotation
#                                of 90 degrees in its track header
set -euo pipefail
out="$1"
mkdir -p "$out"
tmp="$(mktemp -d "$out/.kinds.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

flash() {  # size seconds
  echo "color=c=black:s=$1:r=25:d=$2,drawbox=c=white:t=fill:enable='lt(mod(t\,1)\,0.079)'"
}
beep() {  # seconds
  echo "aevalsrc=exprs='0.8*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.1)':s=48000:d=$1"
}
ff() { ffmpeg -nostdin -v error -y "$@"; }
# x264's defaults (High, three B-frames, b-pyramid); one thread for the
# same bytes every time.
x264=(-c:v libx264 -threads 1)
aac=(-c:a aac -b:a 96k -ac 2)

both() {  # size seconds name [options...]
  local size="$1" seconds="$2" name="$3"
  shift 3
  ff -f lavfi -i "$(flash "$size" "$seconds")" -f lavfi -i "$(beep "$seconds")" "$@" "$tmp/$name"
}
both 720x576 6 kinds_720x576_bframes.mp4 "${x264[@]}" -pix_fmt yuv420p "${aac[@]}"
both 1280x720 2 kinds_1280x720_bframes.mp4 "${x264[@]}" -pix_fmt yuv420p "${aac[@]}"
both 1920x1080 2 kinds_1920x1080_bframes.mp4 "${x264[@]}" -pix_fmt yuv420p "${aac[@]}"
both 352x288 2 kinds_high10.mp4 "${x264[@]}" -pix_fmt yuv420p10le "${aac[@]}"
both 352x288 2 kinds_high422.mp4 "${x264[@]}" -pix_fmt yuv422p "${aac[@]}"
both 352x288 2 kinds_high444.mp4 "${x264[@]}" -pix_fmt yuv444p "${aac[@]}"
both 352x288 2 kinds_hevc_aac.mp4 -c:v libx265 -x265-params log-level=error:pools=1:frame-threads=1 \
  -pix_fmt yuv420p -tag:v hvc1 "${aac[@]}"
both 352x288 6 kinds_mp3.mp4 "${x264[@]}" -pix_fmt yuv420p -c:a libmp3lame -b:a 96k -ac 2
both 352x288 6 kinds_start_36000s.mp4 "${x264[@]}" -pix_fmt yuv420p "${aac[@]}" -output_ts_offset 36000
both 352x288 7 .uncut.mp4 "${x264[@]}" -pix_fmt yuv420p "${aac[@]}"
ff -ss 0.5 -i "$tmp/.uncut.mp4" -c copy "$tmp/kinds_edit_cut.mp4"
rm -f "$tmp/.uncut.mp4"
both 352x288 6 .unturned.mp4 "${x264[@]}" -pix_fmt yuv420p "${aac[@]}"
ff -i "$tmp/.unturned.mp4" -c copy -metadata:s:v:0 rotate=90 "$tmp/kinds_rotated.mp4"
rm -f "$tmp/.unturned.mp4"
mv "$tmp"/kinds_* "$out/"
