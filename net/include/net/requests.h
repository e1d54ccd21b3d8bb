// The records a caller hands to the manager: the login record LOGIN_PM and
// the request records of the login, TV, IR and account commands.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// LOGIN_PM: 148 bytes, 37 32-bit words, passed by value. Texts are
// NUL-terminated ANSI.
//
//   off  len  field
//     0   16  box ID text (first six symbols, or the whole relay ID)
//    16   32  user name
//    48   32  password
//    80   24  box address text (dotted IPv4 or a host name)
//   104    4  box RTSP port
//   108    4  video source asked for (0 AV, 1 SV, 2 TV, 3 CAM)
//   112    4  last TV channel id of this box
//   116    4  frequency-table value of that channel
//   120    4  kind of address (0: by ID)
//   124    4  0
//   128    4  video quality
//   132    4  box-full resend (1 when sent again from the box-full dialog)
//   136    4  video quality lock (1 keeps the quality as given)
//   140    4  relay-lookup flag (1 for a relay ID)
//   144    4  relay value (filled by the relay lookup)
#pragma pack(push, 1)
struct LOGIN_PM {
  char boxId[16];
  char userName[32];
  char password[32];
  char address[24];
  std::uint32_t rtspPort;
  std::uint32_t videoSource;
  std::uint32_t lastChannelId;
  std::uint32_t lastChannelFreq;
  std::uint32_t addressKind;
  std::uint32_t reserved124;
  std::uint32_t videoQuality;
  std::uint32_t boxFullResend;
  std::uint32_t videoQualityLock;
  std::uint32_t relayLookup;
  std::uint32_t relayValue;
};
#pragma pack(pop)
static_assert(sizeof(LOGIN_PM) == 148);
static_assert(offsetof(LOGIN_PM, address) == 80);
static_assert(offsetof(LOGIN_PM, rtspPort) == 104);
static_assert(offsetof(LOGIN_PM, videoQuality) == 128);
static_assert(offsetof(LOGIN_PM, relayValue) == 144);

// TV commands. type: 0 tune, 1 scan, 2 stop scan, 3 read the channel table,
// 4 set the region, 5 write the channel table, 6 DVB-T key.
struct tv_cmd {
  std::uint32_t type = 0;
  std::uint32_t freq = 0;        // 0
  std::uint32_t channel_id = 0;  // 0
  std::uint32_t freq_mode = 0;   // 1: 1 a frequency range, 0 the region's plan
  std::uint32_t region = 0;      // 1, 2 (stop value), 4
  std::uint32_t air = 0;         // 1: 1 antenna, 0 cable
  std::uint32_t freq_low = 0;    // 1: 1/16 MHz
  std::uint32_t freq_high = 0;   // 1: 1/16 MHz
  const void* table_data = nullptr;  // 5
  std::uint32_t table_len = 0;       // 5
  std::uint32_t key_code = 0;        // 6
};

// IR commands. type: 0 begin learning, 1 end learning, 2 learn a key,
// 3 send a learned key, 4 read the IR table, 5 write the IR table.
struct rm_cmd {
  std::uint32_t type = 0;
  std::wstring remote_name;          // 0 to 3
  // 0 to 3: the name's bytes as the box knows them, sent as they are; when
  // empty, remote_name goes in the code page, refused when it has no form.
  std::string remote_name_bytes;
  const void* table_data = nullptr;  // 5: the IR table (bytes)
  std::uint32_t table_len = 0;       // 5
  std::uint32_t key_no = 0;          // 2, 3
};

// Account commands. type 0 to 3 send nothing; 4 and 5 change a password
// (two forms); 6 the box's second account request.
struct account_cmd {
  std::uint32_t type = 0;
  std::wstring user_name;
  std::wstring password;
  std::wstring extra;
};

// Largest IR table the library keeps for an upload or a reply.
constexpr std::uint32_t IR_TABLE_MAX_BYTES = 262144;
