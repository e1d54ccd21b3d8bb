// An IPv4 address field: four boxes of 0 to 255 with dots between, each
// possibly blank, as the address pages need it.
#pragma once

#include <QString>
#include <QWidget>

#include <cstdint>

class QLineEdit;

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

 private:
  QLineEdit* m_parts[4] = {};
};
