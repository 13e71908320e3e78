#pragma once

#include "platform/platform_global.h"
#include "platform/report/PreparedReport.h"

#include <QList>

class QPainter;
class QPrinter;

namespace tolvana::report {

// Draws one prepared page with the painter's origin at the page's corner, scale device pixels to
// the design unit. The one drawing of a page: the preview, the printer and PDF all use it.
TOLVANA_PLATFORM_EXPORT void renderPage(const PreparedPage &page, QPainter &painter, double scale);

// The page numbers (from 1) a page-range text names: "" every page, "3", "1,3-5"; numbers past
// the end are left out. Empty when the text does not read as a range.
TOLVANA_PLATFORM_EXPORT QList<int> parsePageRange(const QString &text, int pageCount);

// Prints the pages (from 1; empty: all) on the printer as it is set up.
TOLVANA_PLATFORM_EXPORT bool printReport(const PreparedReport &report, QPrinter &printer,
                                         const QList<int> &pages = {}, QString *error = nullptr);

// Writes the report as a PDF file.
TOLVANA_PLATFORM_EXPORT bool exportPdf(const PreparedReport &report, const QString &path,
                                       QString *error = nullptr);

} // namespace tolvana::report
