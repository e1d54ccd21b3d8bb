#!/usr/bin/env bash
# Writes the flash-and-beep media into the folder given as the only
# argument, with ffmpeg's lavfi sources: black pictures that flash white for
# the first two pictures of every second (25 a second), and silence with a
# 100 ms beep at 1 kHz at the start of every second. What a player does to
# the pair's timing shows in when it shows each flash and plays each beep.
#   flashbeep_<rate>_<channels>.mp4  12 s, 352x288 H.264 and AAC at 32, 44.1
#                                    or 48 kHz, mono or stereo (the 44.1 kHz
#                                    ones with a 1/90000 video time base)
#   flashbeep_sound.mp4, flashbeep_pictures.mp4  one stream each
#   flashbeep_720x576.h264, flashbeep_32k_stereo.aac  12 s each, as a box
#                                    sends them (Annex B with an IDR every
#                                    second, ADTS)
#   flashbeep_720x480_30.h264, flashbeep_48k_stereo.aac  the same at 30
#                                    pictures a second and at 48 kHz
# and as ordinary encoders make them, with x264's defaults (B-frames):
#   flashbeep_bframes_main.mp4       main profile, 25 pictures a second, AAC
#                                    48 kHz stereo
#   flashbeep_bframes_high.mp4       high profile, 30 pictures a second, AAC
#                                    22.05 kHz mono
#   flashbeep_short_sound.mp4        12 s of pictures with 1.5 s of sound
#   flashbeep_late_sound.mp4         sound from 3 s to the end
#   flashbeep_bframes_720x576.h264   main profile at 720x576 as Annex B, as a
#                                    box would send it, and beside it
#   flashbeep_bframes_720x576.times  each unit's own time (ms from the first
#                                    picture), one a line in the order the
#                                    units come: the box's time stamps
set -euo pipefail
out="$1"
mkdir -p "$out"
tmp="$(mktemp -d "$out/.flashbeep.XXXXXX")"
trap 'rm -rf "$tmp"' EXIT

seconds=12
flash() {  # size [pictures a second]
  echo "color=c=black:s=$1:r=${2:-25}:d=$seconds,drawbox=c=white:t=fill:enable='lt(mod(t\,1)\,0.079)'"
}
beep() {  # rate [seconds]
  echo "aevalsrc=exprs='0.8*sin(2*PI*1000*t)*lt(mod(t\,1)\,0.1)':s=$1:d=${2:-$seconds}"
}
ff() { ffmpeg -nostdin -v error -y "$@"; }
# One thread each, so the same libraries give the same bytes every time.
video=(-c:v libx264 -preset veryfast -profile:v baseline -g 25 -keyint_min 25 -sc_threshold 0
       -pix_fmt yuv420p -threads 1)
audio=(-c:a aac -b:a 96k)

for rate in 32000 44100 48000; do
  for channels in 1 2; do
    name="flashbeep_$((rate / 1000))k_$([ "$channels" = 1 ] && echo mono || echo stereo).mp4"
    timebase=()
    [ "$rate" = 44100 ] && timebase=(-video_track_timescale 90000)
    ff -f lavfi -i "$(flash 352x288)" -f lavfi -i "$(beep "$rate")" "${video[@]}" "${audio[@]}" \
       -ar "$rate" -ac "$channels" "${timebase[@]}" "$tmp/$name"
  done
done
ff -f lavfi -i "$(beep 48000)" "${audio[@]}" -ac 2 "$tmp/flashbeep_sound.mp4"
ff -f lavfi -i "$(flash 352x288)" "${video[@]}" "$tmp/flashbeep_pictures.mp4"
ff -f lavfi -i "$(flash 720x576)" "${video[@]}" -bsf:v h264_mp4toannexb -f h264 "$tmp/flashbeep_720x576.h264"
ff -f lavfi -i "$(beep 32000)" "${audio[@]}" -ac 2 -f adts "$tmp/flashbeep_32k_stereo.aac"
ff -f lavfi -i "$(flash 720x480 30)" "${video[@]}" -g 30 -keyint_min 30 -bsf:v h264_mp4toannexb -f h264 \
   "$tmp/flashbeep_720x480_30.h264"
ff -f lavfi -i "$(beep 48000)" "${audio[@]}" -ac 2 -f adts "$tmp/flashbeep_48k_stereo.aac"
# x264's defaults but for the profile; one thread for the same bytes.
x264=(-c:v libx264 -pix_fmt yuv420p -threads 1)
ff -f lavfi -i "$(flash 352x288)" -f lavfi -i "$(beep 48000)" "${x264[@]}" -profile:v main "${audio[@]}" -ac 2 \
   "$tmp/flashbeep_bframes_main.mp4"
ff -f lavfi -i "$(flash 352x288 30)" -f lavfi -i "$(beep 22050)" "${x264[@]}" -profile:v high "${audio[@]}" -ac 1 \
   "$tmp/flashbeep_bframes_high.mp4"
ff -f lavfi -i "$(flash 352x288)" -f lavfi -i "$(beep 44100 1.5)" "${x264[@]}" "${audio[@]}" -ac 2 \
   "$tmp/flashbeep_short_sound.mp4"
ff -f lavfi -i "$(flash 352x288)" -itsoffset 3 -f lavfi -i "$(beep 44100 $((seconds - 3)))" "${x264[@]}" \
   "${audio[@]}" -ac 2 "$tmp/flashbeep_late_sound.mp4"
# Matroska keeps each unit's time in milliseconds; its frame list gives them
# in the order the units are coded.
ff -f lavfi -i "$(flash 720x576)" "${x264[@]}" -profile:v main "$tmp/bframes.mkv"
ff -i "$tmp/bframes.mkv" -map 0:v -c copy -bsf:v h264_mp4toannexb -f h264 "$tmp/flashbeep_bframes_720x576.h264"
ff -i "$tmp/bframes.mkv" -map 0:v -c copy -f framecrc "$tmp/bframes.crc"
awk '$1 == "#tb" && $2 == "0:" { split($3, r, "/"); tb = r[1] / r[2] }
     !/^#/ { printf "%d\n", $3 * tb * 1000 + 0.5 }' "$tmp/bframes.crc" > "$tmp/flashbeep_bframes_720x576.times"
rm "$tmp/bframes.mkv" "$tmp/bframes.crc"
mv "$tmp"/* "$out/"
