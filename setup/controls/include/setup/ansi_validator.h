// Refuses, as it is typed, a text whose form in the ANSI code page would not
// fit its box field (or has no such form): a wire text is never cut. The
// check is the client's too (FitBoxText, platform/base/text.h).
#pragma once

#include <QValidator>

#include <cstddef>

class CAnsiFieldValidator : public QValidator {
  Q_OBJECT
 public:
  // maxBytes: the field's size without its terminator.
  CAnsiFieldValidator(std::size_t maxBytes, QObject* parent);
  State validate(QString& input, int& pos) const override;
  // The same test outside an edit.
  static bool Fits(const QString& text, std::size_t maxBytes);

 private:
  std::size_t m_maxBytes;
};
