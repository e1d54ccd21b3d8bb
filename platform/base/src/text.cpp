/*
 * Converts between wide strings holding one code point per unit, UTF-8, and a process-wide ANSI
 * code page that starts as UTF-8. UTF-8 is handled here directly and other pages go through iconv.
 * Strict conversions clear the output and return false on bad input, while lenient ones put in a
 * replacement and go on. Text from a peer can be kept as bytes beside its shown form, so text left
 * unedited goes back as the bytes that came.
 */
#include "platform/base/text.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace {

constexpr char32_t kReplacement = 0xFFFD;

// Case, dashes and underscores do not count: "utf-8", "UTF_8" and "Utf8" all match.
bool IsUtf8Name(std::string_view cp) {
  std::string s;
  for (char c : cp)
    if (c != '-' && c != '_') s.push_back(static_cast<char>(std::toupper(static_cast<unsigned char>(c))));
  return s == "UTF8";
}

// Decodes one UTF-8 sequence at s[i]; returns false (and advances one byte)
// when the bytes there are not a well-formed sequence.
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& cp) {
  const auto b0 = static_cast<unsigned char>(s[i]);
  if (b0 < 0x80) {
    cp = b0;
    ++i;
    return true;
  }
  int len;
  // The smallest code point that needs this length. It exposes overlong forms: C0 80 decodes to 0,
  // which is below 0x80, and is refused.
  char32_t min;
  if ((b0 & 0xE0) == 0xC0) {
    len = 2, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    len = 3, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    len = 4, cp = b0 & 0x07, min = 0x10000;
  } else {
    ++i;
    return false;
  }
  // Checked before the continuation bytes are read, so a sequence cut off by the end of the text
  // is not read past it.
  if (s.size() - i < static_cast<std::size_t>(len)) {
    ++i;
    return false;
  }
  for (int k = 1; k < len; ++k) {
    const auto b = static_cast<unsigned char>(s[i + k]);
    if ((b & 0xC0) != 0x80) {
      // Steps over one byte, not the whole length, so good text after a broken start survives: E2
      // 41 gives one bad byte and then "A".
      ++i;
      return false;
    }
    cp = (cp << 6) | (b & 0x3F);
  }
  // Refuses overlong forms, values past the end of Unicode, and surrogates, which UTF-8 may not
  // encode.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return false;
  }
  i += len;
  return true;
}

void AppendUtf8(std::string& out, char32_t cp) {
  // Keeps the output well-formed whatever number comes in.
  if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = kReplacement;
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    // U+00E9 gives C3 A9: the upper bits, 3, go into the first byte and the lower six, 0x29, into
    // the second.
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else if (cp < 0x10000) {
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {
    out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

std::mutex g_cpMutex;
std::string g_codePage = "UTF-8";

// Returns a copy, so the lock is not held during a conversion and a page set meanwhile affects
// only later ones.
std::string CurrentCodePage() {
  std::lock_guard lk(g_cpMutex);
  return g_codePage;
}

struct Iconv {
  iconv_t cd;
  Iconv(const char* to, const char* from) : cd(iconv_open(to, from)) {}
  ~Iconv() {
    if (ok()) iconv_close(cd);
  }
  // iconv_open reports failure as -1, not as a null handle.
  bool ok() const { return cd != reinterpret_cast<iconv_t>(-1); }
};

// Converts in (units of unitSize bytes) with iconv. On a character that
// cannot be converted: strict -> false; lenient -> append `replacement` and
// skip one input unit.
bool Convert(const char* to, const char* from, const char* in, std::size_t inBytes,
             std::size_t unitSize, std::string_view replacement, bool strict, std::string& out) {
  out.clear();
  Iconv cv(to, from);
  if (!cv.ok()) return false;
  char* src = const_cast<char*>(in);
  std::size_t left = inBytes;
  char buf[1024];
  while (left > 0) {
    char* dst = buf;
    std::size_t room = sizeof buf;
    const std::size_t r = iconv(cv.cd, &src, &left, &dst, &room);
    // What was converted before a stop is kept, whether iconv finished, ran out of room or met a
    // bad character.
    out.append(buf, static_cast<std::size_t>(dst - buf));
    if (r != static_cast<std::size_t>(-1)) continue;
    // The buffer was just emptied into out, so the next round has its full room again.
    if (errno == E2BIG) continue;
    // EILSEQ (bad or unmappable input) or EINVAL (cut sequence at the end).
    if (strict) {
      out.clear();
      return false;
    }
    // Appended as it stands, so the caller must give it in the target encoding.
    out.append(replacement);
    // The remainder may be shorter than a unit; the smaller number keeps left from wrapping below
    // zero.
    const std::size_t skip = unitSize < left ? unitSize : left;
    src += skip;
    left -= skip;
    iconv(cv.cd, nullptr, nullptr, nullptr, nullptr);
  }
  // Flush any shift state.
  char* dst = buf;
  std::size_t room = sizeof buf;
  // A page with shift states, such as ISO-2022-JP, may need closing bytes to return to its initial
  // state.
  iconv(cv.cd, nullptr, nullptr, &dst, &room);
  out.append(buf, static_cast<std::size_t>(dst - buf));
  return true;
}

std::wstring FromUtf32Bytes(const std::string& bytes) {
  // Whole units only: leftover bytes too few for one wchar_t are dropped.
  std::wstring w(bytes.size() / sizeof(wchar_t), L'\0');
  std::memcpy(w.data(), bytes.data(), w.size() * sizeof(wchar_t));
  return w;
}

bool WideToAnsiImpl(std::wstring_view s, bool strict, std::string& out) {
  const std::string cp = CurrentCodePage();
  if (IsUtf8Name(cp)) {
    out.clear();
    for (wchar_t c : s) {
      const auto cp32 = static_cast<char32_t>(c);
      // iconv is not used for UTF-8, so code points that cannot be encoded are caught here, before
      // AppendUtf8 would turn them into U+FFFD.
      if (cp32 > 0x10FFFF || (cp32 >= 0xD800 && cp32 <= 0xDFFF)) {
        if (strict) {
          out.clear();
          return false;
        }
        out.push_back('?');
        continue;
      }
      AppendUtf8(out, cp32);
    }
    return true;
  }
  return Convert(cp.c_str(), "WCHAR_T", reinterpret_cast<const char*>(s.data()),
                 s.size() * sizeof(wchar_t), sizeof(wchar_t), "?", strict, out);
}

bool AnsiToWideIn(const std::string& cp, std::string_view s, bool strict, std::wstring& out) {
  if (IsUtf8Name(cp)) {
    // Utf8ToWide never fails, so a strict call has to check the bytes first.
    if (strict && !IsValidUtf8(s)) {
      out.clear();
      return false;
    }
    out = Utf8ToWide(s);
    return true;
  }
  // The output of Convert is raw wchar_t bytes here, so the replacement is passed as the bytes of
  // one wchar_t. Bad input is skipped one byte at a time.
  const wchar_t rep = static_cast<wchar_t>(kReplacement);
  std::string bytes;
  if (!Convert("WCHAR_T", cp.c_str(), s.data(), s.size(), 1,
               std::string_view(reinterpret_cast<const char*>(&rep), sizeof rep), strict, bytes)) {
    out.clear();
    return false;
  }
  out = FromUtf32Bytes(bytes);
  return true;
}

bool AnsiToWideImpl(std::string_view s, bool strict, std::wstring& out) {
  return AnsiToWideIn(CurrentCodePage(), s, strict, out);
}

// Both directions must open, since text is both read and written in the page.
bool KnownCodePage(const std::string& name) {
  if (IsUtf8Name(name)) return true;
  Iconv a("WCHAR_T", name.c_str());
  Iconv b(name.c_str(), "WCHAR_T");
  return a.ok() && b.ok();
}

// Characters of many scripts: in a code page fit for a box, each one it can
// write begins with a byte outside ASCII.
constexpr wchar_t kScriptProbes[] = {0xE9, 0x3A9, 0x416, 0x5D0, 0xE01, 0x20AC, 0x3042, 0x4E2D, 0xD55C, 0x1F600};

// Every ASCII character one byte and itself, but for the two JIS X 0201
// puts the yen and the overline in (Shift-JIS as iconv knows it): no box
// text the program makes holds them.
bool AsciiIsItself(const std::string& cp) {
  std::wstring wide;
  std::string bytes;
  // Starts at 1, so NUL is not tested.
  for (int c = 1; c < 0x80; ++c) {
    if (c == '\\' || c == '~') continue;
    wide.push_back(static_cast<wchar_t>(c));
    bytes.push_back(static_cast<char>(c));
  }
  std::string written, read;
  // Comparing the bytes also refuses pages that spend more than one byte on an ASCII character,
  // such as UTF-16.
  if (!Convert(cp.c_str(), "WCHAR_T", reinterpret_cast<const char*>(wide.data()), wide.size() * sizeof(wchar_t),
               sizeof(wchar_t), "", true, written) ||
      written != bytes)
    return false;
  return Convert("WCHAR_T", cp.c_str(), bytes.data(), bytes.size(), 1, "", true, read) &&
         FromUtf32Bytes(read) == wide;
}

// A first byte below 0x80 could be taken for an ASCII character. ISO-2022-JP fails here, since it
// writes U+3042 starting with the escape byte 0x1B.
bool OthersBeginOutsideAscii(const std::string& cp) {
  for (wchar_t c : kScriptProbes) {
    std::string written;
    if (!Convert(cp.c_str(), "WCHAR_T", reinterpret_cast<const char*>(&c), sizeof c, sizeof c, "", true, written))
      continue;  // a character the code page lacks
    if (written.empty() || static_cast<unsigned char>(written[0]) < 0x80) return false;
  }
  return true;
}

// What a control character shows as, so a text stays on one line: a line
// end as U+21B5, which the usual fonts draw, any other as U+FFFD; 0 for
// any other character.
wchar_t ControlPicture(wchar_t c) {
  if (c == L'\n' || c == L'\r' || c == 0x0B || c == 0x0C || c == 0x85 || c == 0x2028 || c == 0x2029) return 0x21B5;
  if (c < 0x20 || (c >= 0x7F && c < 0xA0)) return static_cast<wchar_t>(kReplacement);
  return 0;
}

// One unit replaces one unit, so length and positions stay the same; a CR LF pair shows as two
// arrows.
std::wstring WithControlPictures(std::wstring s) {
  for (wchar_t& c : s)
    if (const wchar_t p = ControlPicture(c)) c = p;
  return s;
}

// The character set a locale name such as "zh_CN.GBK@x" gives, for a
// locale this system has not installed.
std::string CodesetOfName(const char* name) {
  if (!name) return {};
  const std::string s(name);
  const std::size_t dot = s.find('.');
  if (dot == std::string::npos) return {};
  const std::size_t at = s.find('@', dot);
  // In "zh_CN.GBK@x" the dot is at 5 and the @ at 9, so three characters from 6 are taken: "GBK".
  // Without an @, the rest of the name is taken.
  return s.substr(dot + 1, at == std::string::npos ? std::string::npos : at - dot - 1);
}

}  // namespace

std::wstring Utf8ToWide(std::string_view s) {
  std::wstring out;
  // Enough for any input, since each unit written uses up at least one byte.
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    char32_t cp;
    out.push_back(static_cast<wchar_t>(DecodeUtf8(s, i, cp) ? cp : kReplacement));
  }
  return out;
}

std::string WideToUtf8(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) AppendUtf8(out, static_cast<char32_t>(c));
  return out;
}

// A byte that does not decode becomes 0xDC00 plus its value, so 0xFF becomes U+DCFF. The decoder
// refuses surrogates, so decoded text never yields these units, and WideToUtf8KeepingBytes
// restores the exact bytes. File names that are not valid UTF-8 survive the round trip this way.
std::wstring Utf8ToWideKeepingBytes(std::string_view s) {
  std::wstring out;
  out.reserve(s.size());
  std::size_t i = 0;
  while (i < s.size()) {
    const std::size_t at = i;
    char32_t cp;
    // A stray byte is never below 0x80: every ASCII byte decodes.
    const wchar_t c = DecodeUtf8(s, i, cp)
                          ? static_cast<wchar_t>(cp)
                          : static_cast<wchar_t>(0xDC00 + static_cast<unsigned char>(s[at]));
    out.push_back(c);
  }
  return out;
}

std::string WideToUtf8KeepingBytes(std::wstring_view s) {
  std::string out;
  out.reserve(s.size());
  for (wchar_t c : s) {
    // Exactly the units that stand for stray bytes; other surrogates still become U+FFFD.
    if (c >= 0xDC80 && c <= 0xDCFF) {
      out.push_back(static_cast<char>(c - 0xDC00));
    } else {
      AppendUtf8(out, static_cast<char32_t>(c));
    }
  }
  return out;
}

bool IsValidUtf8(std::string_view s) {
  std::size_t i = 0;
  char32_t cp;
  while (i < s.size())
    if (!DecodeUtf8(s, i, cp)) return false;
  return true;
}

// Unknown means iconv cannot convert both ways; NotForTheBox means it can, but the page fails the
// ASCII or the script test.
CodePageFit JudgeCodePage(std::string_view codePage) {
  const std::string name(codePage);
  if (name.empty() || !KnownCodePage(name)) return CodePageFit::Unknown;
  if (IsUtf8Name(name)) return CodePageFit::Fits;
  return AsciiIsItself(name) && OthersBeginOutsideAscii(name) ? CodePageFit::Fits : CodePageFit::NotForTheBox;
}

bool SetAnsiCodePage(std::string_view codePage) {
  const std::string name(codePage);
  // A refused page leaves the current one in place.
  if (JudgeCodePage(name) != CodePageFit::Fits) return false;
  std::lock_guard lk(g_cpMutex);
  g_codePage = name;
  return true;
}

std::string AnsiCodePage() { return CurrentCodePage(); }

std::string LocaleCodePage() {
  std::string set;
  // Reads the user's locale from the environment without changing the locale of the process.
  if (locale_t loc = newlocale(LC_CTYPE_MASK, "", static_cast<locale_t>(0))) {
    set = nl_langinfo_l(CODESET, loc);
    freelocale(loc);
  } else {
    // A locale named but not installed still names its character set.
    for (const char* var : {"LC_ALL", "LC_CTYPE", "LANG"}) {
      // The first variable that is set decides, even if it names no character set; the result is
      // then UTF-8.
      const char* v = std::getenv(var);
      if (v && *v) {
        set = CodesetOfName(v);
        break;
      }
    }
  }
  // Plain ASCII is ruled out by name because JudgeCodePage would pass it: it lacks every probe
  // character, and missing ones are skipped. "ANSI_X3.4-1968" is the name glibc gives it.
  if (set.empty() || set == "ANSI_X3.4-1968" || set == "ASCII" || JudgeCodePage(set) != CodePageFit::Fits)
    return "UTF-8";
  return set;
}

bool ChooseAnsiCodePage(std::string_view configured) {
  if (!configured.empty() && SetAnsiCodePage(configured)) return true;
  // LocaleCodePage returns only UTF-8 or a page judged to fit, so this call is not refused.
  SetAnsiCodePage(LocaleCodePage());
  // False tells the caller that a page was configured but could not be used, and the locale's
  // choice took its place.
  return configured.empty();
}

// Lenient about the bytes, which turn into U+FFFD where they are bad; an unknown page gives false
// and empty output.
bool AnsiToWideIn(std::string_view codePage, std::string_view s, std::wstring& out) {
  const std::string cp(codePage);
  if (!KnownCodePage(cp)) {
    out.clear();
    return false;
  }
  return AnsiToWideIn(cp, s, false, out);
}

// The kept bytes are shown again with the page in use now and compared. After an edit, or a change
// of page that alters the result, they no longer match.
bool ShowsPeerBytes(std::wstring_view shown, std::string_view kept) { return PeerTextShown(kept) == shown; }

std::wstring PeerTextShown(std::string_view bytes) { return WithControlPictures(AnsiToWide(bytes)); }

bool PeerTextShownIn(std::string_view codePage, std::string_view bytes, std::wstring& out) {
  if (!AnsiToWideIn(codePage, bytes, out)) return false;
  out = WithControlPictures(std::move(out));
  return true;
}

// Finds whether the text can be written in the current page within maxBytes. Too long a text keeps
// its bytes in the result, while an unwritable one has them cleared and names the character at
// fault.
BoxTextFit FitBoxText(std::wstring_view text, std::size_t maxBytes) {
  BoxTextFit fit;
  fit.maxBytes = maxBytes;
  // U+FFFD marks a character already lost in decoding, so it is refused even where the page, such
  // as UTF-8, could write it.
  const bool lost = text.find(static_cast<wchar_t>(kReplacement)) != std::wstring_view::npos;
  if (lost || !WideToAnsiImpl(text, true, fit.bytes)) {
    // The first character that has no bytes.
    fit.verdict = BoxTextFit::Verdict::Unwritable;
    fit.bytes.clear();
    std::string one;
    // The conversion of the whole text does not say where it failed, so each character is tried
    // alone until one fails.
    for (wchar_t c : text) {
      if (c != static_cast<wchar_t>(kReplacement) && WideToAnsiImpl(std::wstring_view(&c, 1), true, one)) continue;
      fit.unwritable = c;
      break;
    }
    return fit;
  }
  // The limit counts bytes, not characters, and is itself allowed: U+00E9 in UTF-8 needs a
  // maxBytes of 2.
  if (fit.bytes.size() > maxBytes) fit.verdict = BoxTextFit::Verdict::TooLong;
  return fit;
}

BoxTextFit FitPeerText(std::wstring_view shown, std::string_view kept, std::size_t maxBytes) {
  // Unedited text goes back as its kept bytes. A stray byte shows as U+FFFD, which FitBoxText
  // would refuse, though the byte itself is still at hand.
  if (kept.empty() || !ShowsPeerBytes(shown, kept)) return FitBoxText(shown, maxBytes);
  BoxTextFit fit;
  fit.maxBytes = maxBytes;
  fit.bytes = std::string(kept);
  return fit;
}

std::string PeerTextBytes(std::wstring_view shown, std::string_view kept) {
  if (ShowsPeerBytes(shown, kept)) return std::string(kept);
  // Edited text is converted leniently, with "?" for what the page lacks.
  return WideToAnsi(shown);
}

std::string HexOfBytes(std::string_view bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  out.reserve(bytes.size() * 2);
  for (char c : bytes) {
    // Made unsigned first, or a byte from 0x80 up could give a negative index where char is
    // signed.
    const auto b = static_cast<unsigned char>(c);
    out.push_back(kDigits[b >> 4]);
    out.push_back(kDigits[b & 15]);
  }
  return out;
}

// Takes digits of either case: "4a4B" gives the bytes 4A 4B. An odd length or any other character
// gives false and empty output, never a partial result.
bool BytesOfHex(std::string_view hex, std::string& out) {
  out.clear();
  if (hex.size() % 2) return false;
  auto digit = [](char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  };
  for (std::size_t i = 0; i < hex.size(); i += 2) {
    const int hi = digit(hex[i]), lo = digit(hex[i + 1]);
    if (hi < 0 || lo < 0) {
      out.clear();
      return false;
    }
    out.push_back(static_cast<char>(hi << 4 | lo));
  }
  return true;
}

bool TryWideToAnsi(std::wstring_view s, std::string& out) { return WideToAnsiImpl(s, true, out); }
bool TryAnsiToWide(std::string_view s, std::wstring& out) { return AnsiToWideImpl(s, true, out); }

bool TryUtf8ToAnsi(std::string_view s, std::string& out) {
  // Checked first because Utf8ToWide would turn bad bytes into U+FFFD, which a page able to write
  // that character would then accept.
  if (!IsValidUtf8(s)) {
    out.clear();
    return false;
  }
  return TryWideToAnsi(Utf8ToWide(s), out);
}

bool TryAnsiToUtf8(std::string_view s, std::string& out) {
  std::wstring w;
  if (!TryAnsiToWide(s, w)) {
    out.clear();
    return false;
  }
  out = WideToUtf8(w);
  return true;
}

std::string WideToAnsi(std::wstring_view s) {
  std::string out;
  WideToAnsiImpl(s, false, out);
  return out;
}

std::wstring AnsiToWide(std::string_view s) {
  std::wstring out;
  AnsiToWideImpl(s, false, out);
  return out;
}

std::string Utf8ToAnsi(std::string_view s) { return WideToAnsi(Utf8ToWide(s)); }
std::string AnsiToUtf8(std::string_view s) { return WideToUtf8(AnsiToWide(s)); }

// Fills each "%s" in turn with the next value. Spare values are ignored and spare "%s" marks stay
// in the text.
std::wstring WithValues(std::wstring text, const std::vector<std::wstring>& values) {
  std::size_t from = 0;
  for (const std::wstring& v : values) {
    const std::size_t at = text.find(L"%s", from);
    if (at == std::wstring::npos) break;
    text.replace(at, 2, v);
    // Goes on after the inserted value, so a "%s" inside it is left alone: "%s/%s" with "%s" and
    // "b" gives "%s/b".
    from = at + v.size();
  }
  return text;
}

bool CopyToField(char* dst, std::size_t fieldSize, std::string_view src) {
  if (!dst || fieldSize == 0) return false;
  // Clears the whole field first, so no old bytes remain behind a shorter text and the result ends
  // in NUL.
  std::memset(dst, 0, fieldSize);
  // One byte is kept for the NUL: a field of 8 takes 7 bytes. Longer text is not cut; the field
  // stays all zero and the call returns false.
  if (src.size() >= fieldSize) return false;
  std::memcpy(dst, src.data(), src.size());
  return true;
}

std::string ReadField(const char* src, std::size_t fieldSize) {
  if (!src) return {};
  // A field filled to its last byte has no NUL, so the search stops at fieldSize and the whole
  // field is returned.
  const void* nul = std::memchr(src, '\0', fieldSize);
  const std::size_t n = nul ? static_cast<std::size_t>(static_cast<const char*>(nul) - src) : fieldSize;
  return std::string(src, n);
}
