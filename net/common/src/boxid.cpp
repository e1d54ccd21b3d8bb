/*
 * Derives four check symbols from the alphabet positions of an ID's first six symbols, and
 * validates a full ID by deriving them again and comparing. The templates serve narrow and wide
 * text alike; the exported functions only pick the matching alphabet.
 */
#include "net/boxid.h"

namespace {

template <typename Ch>
int Position(const Ch* alphabet, Ch c) {
  for (int i = 0; i < BOX_ID_ALPHABET_LEN; ++i)
    if (alphabet[i] == c) return i;
  return -1;
}

template <typename Ch>
std::basic_string<Ch> Check(const Ch* alphabet, std::basic_string_view<Ch> six) {
  if (six.size() < BOX_ID_SHORT_SYMBOLS) return {};
  int p[BOX_ID_SHORT_SYMBOLS];
  for (int i = 0; i < BOX_ID_SHORT_SYMBOLS; ++i) p[i] = Position(alphabet, six[i]);
  const int n = BOX_ID_ALPHABET_LEN;
  // Positions 0,0,0,1 and 0,1 give s = 1 and t = 1, hence c1 = 2, c2 = 1, c3 = 3 and c4 = 3. A
  // symbol outside the alphabet counts as -1, so a remainder can be negative; the push below then
  // uses the alphabet's first symbol.
  const int s = p[0] + p[1] + p[2] + p[3];
  const int t = p[4] + p[5];
  // C++ '%' keeps the dividend's sign, as the computation requires.
  const int c1 = (s + t) % n;
  const int c2 = (s * t) % n;
  const int c3 = (c1 + c2) % n;
  const int c4 = (c2 * c3) % n;
  std::basic_string<Ch> id(six.substr(0, BOX_ID_SHORT_SYMBOLS));
  for (int c : {c1, c2, c3, c4}) id.push_back(alphabet[c < 0 ? 0 : c]);
  return id;
}

template <typename Ch>
bool Valid(const Ch* alphabet, std::basic_string_view<Ch> id) {
  if (id.size() != BOX_ID_SYMBOLS) return false;
  for (Ch c : id)
    if (Position(alphabet, c) < 0) return false;
  // The length test above guarantees a full prefix here.
  return Check(alphabet, id.substr(0, BOX_ID_SHORT_SYMBOLS)) == id;
}

}  // namespace

std::string BoxIdCheckSymbols(std::string_view six) { return Check(BOX_ID_ALPHABET, six); }
std::wstring BoxIdCheckSymbols(std::wstring_view six) { return Check(BOX_ID_ALPHABET_W, six); }
bool BoxIdIsValid(std::string_view id) { return Valid(BOX_ID_ALPHABET, id); }
bool BoxIdIsValid(std::wstring_view id) { return Valid(BOX_ID_ALPHABET_W, id); }
bool BoxIdIsShortId(std::string_view six) {
  if (six.size() != BOX_ID_SHORT_SYMBOLS) return false;
  for (char c : six)
    if (Position(BOX_ID_ALPHABET, c) < 0) return false;
  return true;
}
bool BoxIdIsRelay(std::string_view id) { return id.size() >= 2 && id[0] == 'm' && id[1] == 'i'; }
bool BoxIdIsRelay(std::wstring_view id) { return id.size() >= 2 && id[0] == L'm' && id[1] == L'i'; }
