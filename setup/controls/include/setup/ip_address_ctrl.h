// An IPv4 address field: four boxes of 0 to 255 with dots between, each
// possibly blank, as the address pages need it. Typing runs through the
// parts: a dot or a part's third digit moves on to the next, and a dotted
// address pasted into any part fills all four. A key or a paste that would
// make a part more than 255 is refused on the spot, and the range note shows
// at that part.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QWidget>

#include <cstdint>

class CIPAddressCtrl : public QWidget {
  Q_OBJECT
 public:
  explicit CIPAddressCtrl(QWidget* parent = nullptr, int id = 0);

  // The parts, blank ones as 0; returns how many parts are filled.
  int GetAddress(std::uint8_t& a, std::uint8_t& b, std::uint8_t& c, std::uint8_t& d) const;
  // All four parts filled.
  bool IsComplete() const;
  // The dotted text of a complete address, else empty.
  QString GetText() const;
  // Fills the parts from a dotted text; anything else leaves all blank.
  void SetText(const QString& dotted);
  void ClearAddress();
  QLineEdit* Part(int i) const { return m_parts[i]; }
  // The text that says what a part may hold, in the page's language.
  void SetRangeNote(const QString& note) { m_rangeNote = note; }

 private:
  friend class CIPAddressPart;
  // Focus to part i with its text selected, so typing replaces it.
  void MoveTo(int i);
  // A pasted text: a whole dotted address fills the four parts (true);
  // anything else is left to the part.
  bool PasteAddress(const QString& text);
  // Part i refused a number over 255: the range note shows below it.
  void NoteRange(int i) const;

  QLineEdit* m_parts[4] = {};
  QString m_rangeNote;
};
