// What a local file holds, judged against what the file graph can show and
// play: the answer TZ_AV_Manager::FileCheck gives before a file is played,
// so that a file whose pictures cannot be shown is refused with its reason
// instead of playing black, and one whose sound cannot be played is known
// to play silent.
#pragma once

// Whether the file plays, and how.
enum AV_FileVerdict {
  AV_FILE_PLAYS = 0,          // every stream it has that the player takes
  AV_FILE_PLAYS_SILENT = 1,   // its pictures; its sound is in a codec the player does not play
  AV_FILE_REFUSED = 2,        // its pictures (or, without pictures, its sound) cannot be played
};

// What stops a refused file (the first that does, in this order).
enum AV_FileStop {
  AV_FILE_STOP_NONE = 0,
  AV_FILE_STOP_CODEC = 1,           // pictures (or, without pictures, sound) in a codec not played
  AV_FILE_STOP_PICTURE_FORMAT = 2,  // H.264 pictures other than 8-bit 4:2:0
  AV_FILE_STOP_SIZE = 3,            // H.264 pictures larger than maxWidth x maxHeight
};

// Texts are the codecs' and formats' own names ("H.264", "HEVC", "MP3",
// "High 10, 10-bit 4:2:0"), terminated, cut to fit.
struct AV_FileCheck {
  int verdict = AV_FILE_PLAYS;
  int stop = AV_FILE_STOP_NONE;
  int hasPictures = 0, hasSound = 0;
  int width = 0, height = 0;         // the pictures as stored (rotation tags aside); 0 when not known
  int maxWidth = 0, maxHeight = 0;   // the largest pictures the player shows
  wchar_t pictureCodec[24] = {};     // empty without pictures
  wchar_t pictureFormat[48] = {};    // H.264: profile, bit depth and chroma
  wchar_t soundCodec[24] = {};       // empty without sound
};
