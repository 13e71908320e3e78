#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QPointF>
#include <QStringList>
#include <QTextDocument>
#include <QVariant>
#include <memory>

class QPaintDevice;
class QTextDocument;

namespace tolvana::report {

// Loads into the document what a rich view shows for stored bytes: RTF, or plain Windows-1252
// text. The one place that reads a rich view's bytes.
TOLVANA_PLATFORM_EXPORT void loadRichDocument(QTextDocument &document, const QByteArray &data);
// The same into a new document.
TOLVANA_PLATFORM_EXPORT std::unique_ptr<QTextDocument> richDocument(const QByteArray &data);

// The bytes of a value given to a rich view (a text blob's value, bytes or text).
TOLVANA_PLATFORM_EXPORT QByteArray richBytes(const QVariant &value);

// The device every report measures and lays text out on: one pixel is one design unit. Needs a
// GUI application.
TOLVANA_PLATFORM_EXPORT QPaintDevice *measuringDevice();

// The height, in design units, that the document of those bytes takes at that width with that
// default font, as the renderer lays it out.
TOLVANA_PLATFORM_EXPORT double richHeight(const QByteArray &data, const QFont &font, double width);
// What a rich view draws for stored bytes at a width, with a default font: its document, laid out
// in design units; or, for text in the default font only (no document), its lines broken as
// richHeight() measured them; or, for a document whose paragraphs each fit on a line, the pieces
// of its lines. Kept for the next paint of the same bytes, font and width; the
// reference holds until the next call.
// A document whose paragraphs each fit on one line draws pieces of text instead: each in its
// font and colour, from a point on its baseline.
struct RichPiece
{
    QString text;
    QFont font;
    QString fontText; // the font's QFont::toString()
    QColor colour;
    QPointF origin;
};
struct RichView
{
    std::unique_ptr<QTextDocument> document;
    QStringList lines;
    QList<RichPiece> pieces;
};
TOLVANA_PLATFORM_EXPORT const RichView &richView(const QByteArray &data, const QFont &font,
                                                 double width);

// The margin a rich view leaves around its document, in design units.
constexpr double richMargin = 2;

// Whether the document is text in its default font only, with no formatting of its own: such a
// document is measured and drawn as lines of text, much faster than laid out.
TOLVANA_PLATFORM_EXPORT bool isPlainDocument(const QTextDocument &document);

// Lays a rich document out in design units at that width, with that default font.
TOLVANA_PLATFORM_EXPORT void layoutRich(QTextDocument &document, const QFont &font, double width);

} // namespace tolvana::report
