// The box software image on the command connection, outside the DUD
// framing, after the box agreed to a DUD_OTHER_UPDATE announcement.
//
// UPLOAD_CHUNK, one piece of the image:
//
//   off  len  value
//     0    2  9
//     2    2  n, the image bytes that follow (1..1436)
//     4    n  the next n bytes of the image
//
// Every chunk but the last carries 1436 image bytes. The box tells chunks
// apart by their head only, so nothing else may be sent while they go out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>

constexpr std::uint16_t UPLOAD_CHUNK_MARK = 9;
constexpr std::uint32_t UPLOAD_CHUNK_HEAD = 4;
constexpr std::uint32_t UPLOAD_CHUNK_DATA_MAX = 1436;
// The library's image store.
constexpr std::uint32_t UPDATE_IMAGE_MAX_BYTES = 5242880;

// Bytes on the wire for an image of `len` bytes.
constexpr std::uint64_t UploadWireBytes(std::uint32_t len) {
  return len + static_cast<std::uint64_t>(UPLOAD_CHUNK_HEAD) *
                   ((static_cast<std::uint64_t>(len) + UPLOAD_CHUNK_DATA_MAX - 1) / UPLOAD_CHUNK_DATA_MAX);
}

// send(data, len) returns how many bytes went out (at most len), 0 or
// negative on failure. progress(sent) is called after each whole chunk with
// the image bytes sent so far. pauseMs: sleep after each chunk.
using UploadSendFn = std::function<long(const std::uint8_t* data, std::size_t len)>;
using UploadProgressFn = std::function<void(std::uint32_t sent)>;

// Sends the image as chunks; a chunk that went out only in part is
// completed by further sends. True when every byte went out; an image of
// 0 bytes sends nothing and succeeds.
bool UploadImageChunks(const std::uint8_t* image, std::uint32_t len, const UploadSendFn& send,
                       const UploadProgressFn& progress, int pauseMs);
