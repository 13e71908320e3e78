#pragma once

#include "platform/platform_global.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

namespace tolvana::report {

// Positions and sizes of a template are in design units of 5/18 mm (3.6 units to the millimetre):
// an A4 page is 756 by 1069.2 units.
constexpr double unitsPerMillimetre = 3.6;
// The measuring resolution that makes one pixel one design unit (91.44 dots per inch).
constexpr int unitsPerMetre = 3600;

enum class BandType {
    PageHeader,
    PageFooter,
    MasterHeader,
    MasterData,
    DetailData,
    SubDetailData,
    Summary,
};

// Band flags.
enum BandFlag {
    BandStretched = 0x01,
    BandPrintIfDetailEmpty = 0x04,
    BandMayBreak = 0x08,
    BandOnFirstPage = 0x10,
    BandOnLastPage = 0x20,
};

// View flags.
enum ViewFlag {
    ViewStretched = 0x01,
    ViewWordWrap = 0x02,
    ViewAutoSize = 0x08,
};

enum class ObjectKind { Band, Memo, Rich, Picture, Line };

// One object of a page: a band or a view. A view belongs to the band whose vertical extent holds
// its top, so views and bands sit in one flat ordered list, as they are designed.
struct TOLVANA_PLATFORM_EXPORT ReportObject
{
    ObjectKind kind = ObjectKind::Memo;
    QString name;
    QRectF rect; // left, top, width, height in design units
    int flags = 0;
    bool visible = true;

    // Bands.
    BandType bandType = BandType::MasterData;
    // The dataset wrapper the band walks: a wrapper's name, "[None]" or empty (prints once).
    QString datasetName;
    // A band that prints right after the band before it in the list, once for each of its
    // records, instead of walking records of its own.
    bool continuesPrevious = false;

    // Memo views: lines with [expressions]; rich views: the first line is the expression.
    QStringList lines;
    // Display format of a memo's values ("dd/mm/yyyy", "hh:nn", "#,##0.00"); empty: as shown.
    QString format;
    QFont font;
    QColor colour = Qt::black;
    int alignment = Qt::AlignLeft | Qt::AlignTop;
    // Rich views: a document loaded into the view (RTF or plain text), shown when the view has
    // no expression.
    QByteArray richData;
    // Pictures: the image's bytes (any format Qt reads).
    QByteArray picture;
    // Lines: its width in design units.
    double lineWidth = 1;

    bool isBand() const { return kind == ObjectKind::Band; }
    bool isDataBand() const;
    QString text() const { return lines.join('\n'); }
    void setText(const QString &text) { lines = text.split('\n'); }
};

struct TOLVANA_PLATFORM_EXPORT ReportPage
{
    int paperSize = 9; // A4
    int widthTenths = 2100;
    int heightTenths = 2970;
    QList<ReportObject> objects;

    double width() const { return widthTenths * unitsPerMillimetre / 10; }
    double height() const { return heightTenths * unitsPerMillimetre / 10; }
    ReportObject *find(const QString &name);
    const ReportObject *find(const QString &name) const;
    // Index of the band that holds a view at this top; -1 when none.
    int bandAt(double top) const;
};

// A report's template: written in code by the module that owns it. A report works on its own
// copy, so changes made while printing never reach the class's template.
struct TOLVANA_PLATFORM_EXPORT ReportTemplate
{
    QString title;
    QList<ReportPage> pages{ReportPage()};
};

// The font of views that name none.
TOLVANA_PLATFORM_EXPORT QFont defaultReportFont();

// Builders for templates written in code.
TOLVANA_PLATFORM_EXPORT ReportObject makeBand(const QString &name, BandType type, double top,
                                              double height, int flags = 0);
TOLVANA_PLATFORM_EXPORT ReportObject makeMemo(const QString &name, const QRectF &rect,
                                              const QString &text, int flags = 0);
TOLVANA_PLATFORM_EXPORT ReportObject makeRich(const QString &name, const QRectF &rect,
                                              const QString &expression, int flags = 0);
TOLVANA_PLATFORM_EXPORT ReportObject makeLine(const QString &name, double left, double top,
                                              double length);
TOLVANA_PLATFORM_EXPORT ReportObject makePicture(const QString &name, const QRectF &rect,
                                                 const QByteArray &image);

} // namespace tolvana::report
