// Infra-red profiles: the learned keys of another remote control, kept per
// box in named profiles. Plain code without windows: the records, the profile
// set with its .rpl file, the table bytes exchanged with the box and the two
// key mappings that tell the remote pad which keys are learned.
//
// .rpl file (an archive of platform/base; all integers little-endian):
//   wide string   set name (FF FE FF, length, UTF-16LE units)
//   int32         empty flag; when 1 nothing follows
//   int32         profile count N
//   N profiles in ascending name order (UTF-16 code units), each:
//     wide string  profile name
//     36 slots in key-number order, 520 bytes each:
//       uint32 control id (0 when never filled), uint32 learned, 512-byte record
//   only when a profile's name came from the box, the names' bytes:
//     4 bytes      "BOXN"
//     int32        count M
//     M times: wide string profile name, 8-bit string (length, bytes) the
//              name's bytes as the box sent them (1 to 255)
//   A file written before the box's bytes were kept ends after the profiles.
//
// IR table bytes (an upload, and the payload of the box's table reply):
//   byte 0x0A, byte P, then P profiles, each:
//     byte L, L bytes of the name in the ANSI code page,
//     byte K, K key records of 512 bytes; a record starts with its key
//     number 1..36 as a little-endian int32.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <list>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/base/text.h"

class ArchiveReader;

constexpr int kIRKeyCount = 36;
constexpr int kIRFirstKeyId = 1043;  // control id of key number 1
constexpr int kIRLastKeyId = kIRFirstKeyId + kIRKeyCount - 1;
constexpr std::size_t kIRKeyRecordBytes = 512;
// The network library keeps an upload in a store of this size.
constexpr std::size_t kIRUploadMaxBytes = 262144;

// One key slot.
struct RemoterMapEntry {
  std::int32_t m_nKeyID = 0;    // control id 1043..1078, 0 in a slot never filled
  std::int32_t m_bLearned = 0;  // 1 when m_code holds a learned code
  std::array<std::uint8_t, kIRKeyRecordBytes> m_code{};  // the box's key record
};

// One profile: a name and the slots of key numbers 1..36.
struct TZ_UI_IREntry {
  void Clear() { *this = TZ_UI_IREntry{}; }
  std::wstring m_strName;
  std::array<RemoterMapEntry, kIRKeyCount> m_keys{};
  // The name's bytes as the box sent them, so every command and upload
  // gives the box back its own name (the program never renames a
  // profile); empty for a name given here.
  std::string m_boxName = {};
};

// The longest profile name the box's table takes (its length byte).
constexpr std::size_t kIRNameMaxBytes = 255;

// The one check of a profile's name for the box (FitBoxText): the box's own
// bytes for a name it gave, else `name` in the code page.
BoxTextFit FitIRProfileName(const std::wstring& name, const TZ_UI_IREntry& profile,
                            std::size_t maxBytes = kIRNameMaxBytes);

// Orders names by their UTF-16 code units (ordinal, case-sensitive).
struct Utf16Less {
  bool operator()(const std::wstring& a, const std::wstring& b) const;
};

// The table bytes being built for an upload.
struct IRUploadBuffer {
  std::vector<std::uint8_t> m_bytes;
  // A name refused (IRUploadRefusal::BadName), and why.
  std::wstring m_badName;
  BoxTextFit m_badFit;
  std::size_t Size() const { return m_bytes.size(); }
  void Release() { m_bytes.clear(); m_bytes.shrink_to_fit(); }
};

// Why a set cannot go to the box.
enum class IRUploadRefusal {
  None,
  TooLarge,      // more bytes than the library's store
  TooMany,       // more than 255 profiles
  BadName,       // a name the box cannot take (FitIRProfileName)
};

class IRProfileSet {
 public:
  // Folder of the box's files (ends with a separator), and the box kind.
  // m_strName := boxId. No folder: 0. Otherwise the path becomes the current
  // .rpl file; when the box kind is not 2 and the file exists it is loaded,
  // when there is no file an empty set is written. An existing file is never
  // emptied here: one that is not a whole profile file is kept aside as
  // "<name>.bad" (core/file_problems.h; the caller tells the user) and the
  // set starts empty.
  int Open(const std::wstring& boxId, const std::wstring& folder, int boxKind);
  // 1 on success; the old file stays whole when writing fails.
  int Save(const std::wstring& path) const;
  // Empties the set, then reads the file; a repeated name keeps the first
  // profile. 0 when the file cannot be read or ends early (what was read
  // before stays).
  int Load(const std::wstring& path);
  // The same from bytes (the file's content).
  int LoadBytes(const std::vector<std::uint8_t>& bytes);
  // The same from a reader, left behind what was read.
  int ReadFrom(ArchiveReader& ar);
  std::vector<std::uint8_t> SaveBytes() const;

  const std::list<std::wstring>& ListNames();
  // Empty name: nothing. Else the set is named after it and holds it (on box
  // kinds other than 2 it then holds only that one). Always 1.
  int NewProfile(const std::wstring& name, int boxKind);
  int HasProfile(const std::wstring& name) const;
  // The name a profile the box sent goes under in this set: the one that
  // holds the same box bytes, else its shown name, unless another box name
  // that shows alike holds that ("(2) " and on before it then, so the end
  // the box kinds look for stays): two box names stay two profiles.
  std::wstring NameForBoxProfile(const TZ_UI_IREntry& fromBox) const;
  int CopyProfile(const std::wstring& name, TZ_UI_IREntry& out) const;
  TZ_UI_IREntry& GetProfile(const std::wstring& name);
  std::wstring GetName() const { return m_strName; }

  // Builds the table bytes of every named profile. On a refusal the buffer
  // stays empty.
  IRUploadRefusal BuildUploadBuffer(IRUploadBuffer& out) const;

  std::map<std::wstring, TZ_UI_IREntry, Utf16Less> m_profiles;
  std::wstring m_strName;
  std::int32_t m_bEmpty = 0;
  std::list<std::wstring> m_names;
};

extern IRProfileSet g_irProfileSet;
extern std::wstring g_strIRProfilePath;

// Reads one profile of a table reply into entry (whose slots the caller has
// cleared) and moves pos behind it. Records with key numbers outside 1..36
// are read and ignored. false, with pos and entry unspecified, when the
// profile runs past end.
bool ParseIRProfile(const std::uint8_t*& pos, const std::uint8_t* end, TZ_UI_IREntry& entry);

// Every profile of a table reply, in order; nothing when a count runs past
// the bytes (the whole table is refused).
std::optional<std::vector<TZ_UI_IREntry>> ParseIRTable(const std::uint8_t* data, std::size_t size);

// The learned keys of one profile, by control id.
class TZ_UI_RemoterMapping {
 public:
  TZ_UI_RemoterMapping();
  virtual ~TZ_UI_RemoterMapping() = default;
  // Takes the named profile of the set; false (and nothing changed) when the
  // set has none of that name.
  bool LoadProfile(const std::wstring& name, const IRProfileSet& set = g_irProfileSet);
  // Every key unlearned.
  void Clear();
  bool IsLearned(int controlId) const;

  std::wstring m_strName;
  std::map<int, RemoterMapEntry> m_keys;
};

// Which profile the IR operations use: from the box kind and the selected
// source (0 TV, 1 AV, 2 CAM, 3 S-Video).
struct IRProfileSlot {
  int mapping = 0;             // 0 the first mapping, 1 the second
  const wchar_t* historyKey;   // key of [Profile Setting] in history.ini
  const wchar_t* suffix;       // appended to a new profile's name
};
std::optional<IRProfileSlot> ProfileSlotFor(int boxKind, int selectedSource);
