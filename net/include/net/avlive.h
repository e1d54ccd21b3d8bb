// The records of the box's A/V connection and of what the A/V callback gets.
//
// AV_FRAME_HEADER: 20 bytes, packed, little-endian, then the frame's data.
//
//   off  len  field
//     0    1  frame type (AV_FRAME_TYPE)
//     1    4  data length (the frame is 20 + this many bytes)
//     5    2  TV channel id
//     7    1  video source state (0 AV, 1 SV, 2 TV, 3 CAM)
//     8    1  resolution code (0..9)
//     9    4  not used
//    13    4  time stamp, ms
//    17    2  not used
//    19    1  last-piece flag (1 on the last piece of a video frame)
//
// AV_FrameRecord (what the A/V callback gets): u32 time stamp, then the
// frame bytes. A video record holds every piece of one frame in arrival
// order with the first piece's time stamp; an audio record one frame.
#pragma once

#include <cstddef>
#include <cstdint>

#pragma pack(push, 1)
struct AV_FRAME_HEADER {
  std::uint8_t type;
  std::uint32_t dataLen;
  std::uint16_t channelId;
  std::uint8_t source;
  std::uint8_t resolution;
  std::uint32_t unused9;
  std::uint32_t timestamp;
  std::uint16_t unused17;
  std::uint8_t lastPiece;
};
#pragma pack(pop)
static_assert(sizeof(AV_FRAME_HEADER) == 20);
static_assert(offsetof(AV_FRAME_HEADER, timestamp) == 13);
static_assert(offsetof(AV_FRAME_HEADER, lastPiece) == 19);

enum AV_FRAME_TYPE : std::uint8_t {
  AV_FRAME_AUDIO = 10,            // live audio frame (the manager's audio type)
  AV_FRAME_FILE_BEGIN = 11,       // box file transfer begins (32 bytes of information)
  AV_FRAME_FILE_DATA = 13,        // box file transfer data
  AV_FRAME_FILE_END = 14,         // box file transfer ends
  AV_FRAME_VIDEO = 15,            // live video piece (the manager's video type)
  AV_FRAME_FILE_LIVE_AUDIO = 26,  // audio of a box file played live
  AV_FRAME_FILE_LIVE_BEGIN = 27,
  AV_FRAME_FILE_LIVE_END = 30,
  AV_FRAME_FILE_LIVE_VIDEO = 31,  // video piece of a box file played live
};

constexpr std::uint32_t AV_HEADER_SIZE = sizeof(AV_FRAME_HEADER);
constexpr std::uint32_t AV_RING_BYTES = 0x500000;        // 5,242,880
constexpr std::uint32_t AV_FILE_RING_BYTES = 0x108000;   // 1,081,344
constexpr std::uint32_t AV_FRAME_MAX_BYTES = 0x80000;    // header + data
constexpr std::uint32_t AV_VIDEO_RECORD_BYTES = 0x80000; // time stamp + pieces
constexpr std::uint32_t AV_AUDIO_MAX_DATA = 2044;
constexpr std::uint32_t AV_FILE_BLOCK_BYTES = 1048576;
constexpr std::uint32_t AV_FILE_INFO_BYTES = 32;
constexpr std::uint32_t AV_RECV_CHUNK = 4096;
constexpr std::uint32_t AV_RING_KEEP_FREE = 512000;
// NET_EVT_STATE_FILE_END with null data and this len: the transfer lost
// bytes (the stream was cut or resynchronised) and is not complete.
constexpr int AV_FILE_END_FAILED = -1;
