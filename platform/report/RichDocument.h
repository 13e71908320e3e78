#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QFont>
#include <QVariant>
#include <memory>

class QPaintDevice;
class QTextDocument;

namespace tolvana::report {

// The document a rich view shows for stored bytes: RTF, or plain Windows-1252 text.
TOLVANA_PLATFORM_EXPORT std::unique_ptr<QTextDocument> richDocument(const QByteArray &data);

// The bytes of a value given to a rich view (a text blob's value, bytes or text).
TOLVANA_PLATFORM_EXPORT QByteArray richBytes(const QVariant &value);

// The device every report measures and lays text out on: one pixel is one design unit. Needs a
// GUI application.
TOLVANA_PLATFORM_EXPORT QPaintDevice *measuringDevice();

// Lays a rich document out in design units at that width, with that default font.
TOLVANA_PLATFORM_EXPORT void layoutRich(QTextDocument &document, const QFont &font, double width);

} // namespace tolvana::report
