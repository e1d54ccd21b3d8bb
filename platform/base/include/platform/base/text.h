// Text conversions: UTF-8 <-> wide (wchar_t holds UTF-32 here), the "ANSI
// code page" through iconv, and bounded copies into fixed wire fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

// UTF-8 <-> wide. Never fail: malformed UTF-8 bytes and invalid code points
// become U+FFFD.
std::wstring Utf8ToWide(std::string_view s);
std::string WideToUtf8(std::wstring_view s);
// UTF-8 <-> wide keeping every byte, for host paths (paths.h): a byte that is
// not part of well-formed UTF-8 becomes U+DC80..U+DCFF and goes back as the
// same byte.
std::wstring Utf8ToWideKeepingBytes(std::string_view s);
std::string WideToUtf8KeepingBytes(std::wstring_view s);
// True when s is well-formed UTF-8.
bool IsValidUtf8(std::string_view s);

// Whether a code page can be a box's: iconv knows it, every ASCII character
// is one byte and that byte (Shift-JIS's yen and overline in the places of
// '\\' and '~' aside), and no other character's bytes begin with an ASCII
// byte. The box's commands, addresses and IDs are ASCII, and it cuts
// and ends its texts by the byte; UTF-16, UTF-32, EBCDIC or ISO-2022-JP
// would change them all.
enum class CodePageFit { Fits, Unknown, NotForTheBox };
CodePageFit JudgeCodePage(std::string_view codePage);

// The code page that ANSI texts (wire texts, login record) are in. Default
// "UTF-8"; the programs choose theirs at start (ChooseAnsiCodePage).
// Returns false, keeping the previous one, for a name that is not a box's
// code page (JudgeCodePage).
bool SetAnsiCodePage(std::string_view codePage);
std::string AnsiCodePage();
// The character set of the user's locale (LC_ALL, LC_CTYPE, LANG), as iconv
// names it; "UTF-8" for the "C" locale, whose ASCII would leave every other
// text unreadable.
std::string LocaleCodePage();
// Makes `configured` the code page (a user's box may speak GBK, BIG5,
// SHIFT_JIS, EUC-KR, ...), or the locale's when it is empty or refused.
// False when a configured name was refused (JudgeCodePage).
bool ChooseAnsiCodePage(std::string_view configured);

// Strict conversions: false (and an empty out) when the input is malformed
// in its encoding or a character has no form in the target.
bool TryWideToAnsi(std::wstring_view s, std::string& out);
bool TryAnsiToWide(std::string_view s, std::wstring& out);
bool TryUtf8ToAnsi(std::string_view s, std::string& out);
bool TryAnsiToUtf8(std::string_view s, std::string& out);

// Lenient conversions, as the system's own do: a character with no ANSI form
// becomes '?', a malformed ANSI byte sequence becomes U+FFFD.
std::string WideToAnsi(std::wstring_view s);
std::wstring AnsiToWide(std::string_view s);
std::string Utf8ToAnsi(std::string_view s);
std::string AnsiToUtf8(std::string_view s);
// AnsiToWide in a named code page; false (and an empty out) for a name iconv
// does not know.
bool AnsiToWideIn(std::string_view codePage, std::string_view s, std::wstring& out);

// A text a peer sent that may go back to it: the program holds the text it
// shows (PeerTextShown of the peer's bytes) and keeps the bytes beside it.
// What goes back for `shown`: the kept bytes, exactly as they came, while
// `shown` is still the text they show; a text the user changed, in the code
// page in use. So no byte the peer sent is replaced by what it was shown as.
std::string PeerTextBytes(std::wstring_view shown, std::string_view kept);
// True while `shown` is the text that `kept` shows.
bool ShowsPeerBytes(std::wstring_view shown, std::string_view kept);
// The text shown for a peer's bytes: read in the code page in use
// (AnsiToWide: bytes it cannot read show as U+FFFD), with a line end (CR,
// LF, VT, FF, NEL, U+2028, U+2029) shown as U+21B5 and any other control
// character as U+FFFD, so it stays on one line, in a list and in a file
// where a line ends a value. The kept bytes tell such names apart.
std::wstring PeerTextShown(std::string_view bytes);
// The same in a named code page; false (and an empty out) for a name iconv
// does not know.
bool PeerTextShownIn(std::string_view codePage, std::string_view bytes, std::wstring& out);

// The one check of a text bound for a box field of `maxBytes` bytes (its
// terminator not counted), where the text is typed and again before it is
// sent: the bytes that would go, or why none go. Nothing is ever sent with
// a '?' or a U+FFFD in place of a character.
struct BoxTextFit {
  enum class Verdict { Fits, Unwritable, TooLong };
  Verdict verdict = Verdict::Fits;
  std::string bytes;       // what goes (also when too long)
  wchar_t unwritable = 0;  // Unwritable: the first character with no bytes
  std::size_t maxBytes = 0;
  bool Fits() const { return verdict == Verdict::Fits; }
};
// The text in the code page in use. A character it has no bytes for, or
// U+FFFD (which stands for bytes that were lost), is Unwritable.
BoxTextFit FitBoxText(std::wstring_view text, std::size_t maxBytes);
// A text the box gave: its kept bytes, exactly as they came (from that very
// field), while `shown` still shows them; else the text, as FitBoxText.
BoxTextFit FitPeerText(std::wstring_view shown, std::string_view kept, std::size_t maxBytes);

// Bytes as lower-case hex digits, two a byte, and back: how a kept file
// holds a peer's bytes in a text line. False for anything else.
std::string HexOfBytes(std::string_view bytes);
bool BytesOfHex(std::string_view hex, std::string& out);

// A message text with its values: each "%s" in turn takes the next value
// (a value's own "%s" is left as it is); "%s" left over stay.
std::wstring WithValues(std::wstring text, const std::vector<std::wstring>& values);

// Copies src into a fixed field of fieldSize bytes, NUL-terminated and
// zero-padded. When src (plus its terminator) does not fit, writes an empty
// field and returns false. fieldSize 0 writes nothing and returns false.
bool CopyToField(char* dst, std::size_t fieldSize, std::string_view src);

// Reads a text from a fixed field: up to the first NUL or the field's end,
// since a peer's text may lack its terminator.
std::string ReadField(const char* src, std::size_t fieldSize);
