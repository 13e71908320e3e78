#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QColor>
#include <QList>
#include <QRectF>
#include <QSizeF>
#include <QString>

class QIODevice;

namespace tolvana::report {

// What a prepared page shows, in design units: a display list that the one renderer draws on the
// preview, the printer and PDF alike. Text is already broken into its lines, so every device
// shows the same lines; nothing is held as a rendered picture of a page.
enum class ItemKind : quint8 { Text = 1, Line = 2, Image = 3, Rich = 4 };

struct TOLVANA_PLATFORM_EXPORT PreparedItem
{
    ItemKind kind = ItemKind::Text;
    QRectF rect;
    QString text; // Text: the lines, "\n" apart
    QString font; // QFont::toString; Rich: the document's default font
    QColor colour = Qt::black;
    int alignment = 0;
    double lineWidth = 1;
    QByteArray image; // Image: the picture's bytes; Rich: the document (RTF or plain text)

    bool operator==(const PreparedItem &other) const = default;
};

struct TOLVANA_PLATFORM_EXPORT PreparedPage
{
    QSizeF size; // design units
    QList<PreparedItem> items;

    bool operator==(const PreparedPage &other) const = default;
};

struct TOLVANA_PLATFORM_EXPORT PreparedReport
{
    QString title;
    QList<PreparedPage> pages;

    bool operator==(const PreparedReport &other) const = default;
    // The text items of a page, top to bottom and left to right: what a reader sees.
    QStringList pageTexts(int page) const;
};

// The file of a saved prepared report: our own versioned format, checked whole before anything
// of it is used. Files of any other kind, damaged or cut short are refused.
TOLVANA_PLATFORM_EXPORT QByteArray savePreparedReport(const PreparedReport &report);
// False, with a message for the user in error, when the bytes are not a prepared report.
TOLVANA_PLATFORM_EXPORT bool loadPreparedReport(const QByteArray &bytes, PreparedReport &report,
                                                QString *error = nullptr);
TOLVANA_PLATFORM_EXPORT bool savePreparedReportFile(const PreparedReport &report,
                                                    const QString &path, QString *error = nullptr);
TOLVANA_PLATFORM_EXPORT bool loadPreparedReportFile(const QString &path, PreparedReport &report,
                                                    QString *error = nullptr);

// The extension and the file-dialog filter of saved prepared reports.
TOLVANA_PLATFORM_EXPORT QString preparedReportSuffix();
TOLVANA_PLATFORM_EXPORT QString preparedReportFilter();

} // namespace tolvana::report
