/*
 * Refuses an edit when FitBoxText finds the text too long for the byte limit; the answer is
 * Acceptable or Invalid, never Intermediate.
 */
#include "setup/ansi_validator.h"

#include <string>

#include "platform/base/text.h"

CAnsiFieldValidator::CAnsiFieldValidator(std::size_t maxBytes, QObject* parent)
    : QValidator(parent), m_maxBytes(maxBytes) {}

bool CAnsiFieldValidator::Fits(const QString& text, std::size_t maxBytes) {
  return FitBoxText(text.toStdWString(), maxBytes).Fits();
}

QValidator::State CAnsiFieldValidator::validate(QString& input, int&) const {
  return Fits(input, m_maxBytes) ? Acceptable : Invalid;
}
