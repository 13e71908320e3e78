#pragma once

// Internal: the text of a field's value and the value of a typed text, by the field's type.
#include "platform/data/Field.h"

namespace tolvana::data::fieldtext {

QString valueToText(const Field &field, const QVariant &value, bool display);
// Throws DataError naming the field when the text does not convert; empty text is NULL.
QVariant textToValue(const Field &field, const QString &text);

} // namespace tolvana::data::fieldtext
