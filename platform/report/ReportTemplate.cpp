/*
 * Finds a page's objects by name or vertical position, and builds bands and views for templates
 * written in code. Each builder returns a separate object by value, which joins a page only when
 * the caller adds it to the page's list. Fields a builder leaves alone keep their ReportObject
 * defaults.
 */
#include "platform/report/ReportTemplate.h"

namespace tolvana::report {

bool ReportObject::isDataBand() const
{
    return kind == ObjectKind::Band &&
           (bandType == BandType::MasterData || bandType == BandType::DetailData ||
            bandType == BandType::SubDetailData);
}

// The first match in list order wins. The pointer leads into the page's own list, so adding or
// removing objects can leave it dangling.
ReportObject *ReportPage::find(const QString &name)
{
    for (ReportObject &o : objects)
        if (o.name.compare(name, Qt::CaseInsensitive) == 0)
            return &o;
    return nullptr;
}

const ReportObject *ReportPage::find(const QString &name) const
{
    return const_cast<ReportPage *>(this)->find(name);
}

int ReportPage::bandAt(double top) const
{
    for (int i = 0; i < objects.size(); ++i) {
        const ReportObject &b = objects[i];
        // The bottom edge is excluded: a band at 100 with height 20 holds 100 but not 120, which
        // falls to a band starting there.
        if (b.isBand() && top >= b.rect.top() && top < b.rect.top() + b.rect.height())
            return i;
    }
    return -1;
}

QFont defaultReportFont()
{
    // Pixel sizes are design units, so text measures the same on screen, printer and PDF.
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(12);
    return font;
}

ReportObject makeBand(const QString &name, BandType type, double top, double height, int flags)
{
    ReportObject b;
    b.kind = ObjectKind::Band;
    b.name = name;
    b.bandType = type;
    b.rect = QRectF(0, top, 0, height);
    b.flags = flags;
    return b;
}

ReportObject makeMemo(const QString &name, const QRectF &rect, const QString &text, int flags)
{
    ReportObject m;
    m.kind = ObjectKind::Memo;
    m.name = name;
    m.rect = rect;
    m.setText(text);
    m.flags = flags;
    m.font = defaultReportFont();
    return m;
}

ReportObject makeRich(const QString &name, const QRectF &rect, const QString &expression, int flags)
{
    ReportObject r = makeMemo(name, rect, expression, flags);
    r.kind = ObjectKind::Rich;
    // Splitting an empty text gives one empty line, so the list is cleared to leave no expression
    // line.
    if (expression.isEmpty())
        r.lines.clear();
    return r;
}

ReportObject makeLine(const QString &name, double left, double top, double length)
{
    ReportObject l;
    l.kind = ObjectKind::Line;
    l.name = name;
    l.rect = QRectF(left, top, length, 0);
    return l;
}

ReportObject makePicture(const QString &name, const QRectF &rect, const QByteArray &image)
{
    ReportObject p;
    p.kind = ObjectKind::Picture;
    p.name = name;
    p.rect = rect;
    p.picture = image;
    return p;
}

} // namespace tolvana::report
