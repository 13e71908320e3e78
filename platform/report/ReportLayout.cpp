/*
 * Lays a report template out into pages of positioned items. Each template page is sorted into a
 * header, a footer, views by band and a tree of data bands; runNode() walks the datasets through
 * that tree, printBand() expands a band for the current record and places it, and startPage() and
 * finishPage() open and close pages as the room runs out. The steps share the cursor, the page
 * number and the stack of wrappers being walked, so a band has to be expanded while its record is
 * current. A name that nothing answers throws ExpressionError, which ends the run.
 */
#include "platform/data/Dataset.h"
#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Report.h"
#include "platform/report/ReportLayout_p.h"
#include "platform/report/RichDocument.h"
#include "platform/report/TextMeasure_p.h"

#include <QTextDocument>
#include <algorithm>

namespace tolvana::report {

namespace {

// Kept on each side of a memo's text, which is why measured widths and heights add it twice.
constexpr double padding = 2;

QString unknownName(const QString &name)
{
    return QStringLiteral("El informe nombra un valor desconocido: [%1]").arg(name);
}

QFont viewFont(const ReportObject &view)
{
    return view.font.family().isEmpty() ? defaultReportFont() : view.font;
}

} // namespace

QString expandBrackets(const QString &text, const std::function<QString(const QString &)> &value)
{
    QString out;
    qsizetype from = 0;
    while (from < text.size()) {
        const qsizetype open = text.indexOf(u'[', from);
        if (open < 0)
            break;
        // A closing bracket inside double quotes belongs to the name.
        qsizetype close = open + 1;
        bool quoted = false;
        while (close < text.size() && (quoted || text[close] != u']')) {
            if (text[close] == u'"')
                quoted = !quoted;
            ++close;
        }
        // An unclosed bracket ends the loop with from still before it, so "[A] and [B" gives A's
        // value followed by " and [B".
        if (close >= text.size())
            break;
        out += QStringView(text).mid(from, open - from);
        // The scan goes on in the source text, after the closing bracket, so brackets inside a
        // value are not expanded in turn.
        out += value(text.mid(open + 1, close - open - 1));
        from = close + 1;
    }
    out += QStringView(text).mid(from);
    return out;
}

// A dot inside quotes does not split: Orders."Net.Price" gives Orders and Net.Price. There is at
// least one part, an empty one for an empty name, so a caller can take the last without a check.
QStringList splitName(const QString &name)
{
    QStringList parts;
    QString part;
    bool quoted = false;
    for (QChar c : name) {
        if (c == u'"')
            quoted = !quoted;
        else if (c == u'.' && !quoted) {
            parts << part.trimmed();
            part.clear();
        } else
            part += c;
    }
    parts << part.trimmed();
    return parts;
}

QString formatValue(const QVariant &value, const QString &format)
{
    if (!value.isValid() || value.isNull())
        return {};
    const auto values = data::formatSettings().snapshot();
    switch (value.typeId()) {
    case QMetaType::QDate:
        return format.isEmpty() ? values->formatDate(value.toDate())
                                : values->format(value.toDate(), format);
    case QMetaType::QTime:
        return format.isEmpty() ? values->formatTime(value.toTime())
                                : values->format(value.toTime(), format);
    case QMetaType::QDateTime:
        return format.isEmpty() ? values->formatDateTime(value.toDateTime())
                                : values->format(value.toDateTime(), format);
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        // Only a format with a 0 in it is read as a number format. The decimals are the characters
        // after the first point: "#,##0.00" has 8 characters and its point at index 5, so 8 - 5 -
        // 1 = 2.
        if (!format.isEmpty() && format.contains(u'0')) {
            const qsizetype point = format.indexOf(u'.');
            const int decimals = point < 0 ? 0 : int(format.size() - point - 1);
            return values->formatNumber(value.toDouble(), decimals, format.contains(u','));
        }
        // Without a number format, floating values get two decimals and whole numbers are written
        // as they are.
        if (value.typeId() == QMetaType::Double || value.typeId() == QMetaType::Float)
            return values->formatNumber(value.toDouble(), 2, false);
        return value.toString();
    default:
        return value.toString();
    }
}

ReportLayout::ReportLayout(Report &report) : m_report(report) {}

PreparedReport ReportLayout::run()
{
    m_out = PreparedReport{m_report.title(), {}};
    // Taken once for the run, so DATE and TIME read the same on every page however long the layout
    // takes.
    m_started = QDateTime::currentDateTime();
    for (int p = 0; p < m_report.reportTemplate().pages.size(); ++p)
        layoutPage(p);
    return m_out;
}

void ReportLayout::layoutPage(int pageIndex)
{
    m_template = &m_report.reportTemplate().pages[pageIndex];
    const QList<ReportObject> &objects = m_template->objects;
    // The keys of m_views and m_setUps are indexes into this template page's objects; kept for the
    // next page they would point at other objects.
    m_views.clear();
    m_setUps.clear();
    m_fields.clear();
    m_header = m_footer = -1;
    QList<int> body;
    for (int i = 0; i < objects.size(); ++i) {
        const ReportObject &o = objects[i];
        if (!o.isBand()) {
            // A view belongs to the band found at its top edge, even if it reaches below that
            // band. Hidden views and those outside the bands are dropped here and take no part in
            // the layout.
            const int band = m_template->bandAt(o.rect.top());
            if (band >= 0 && o.visible)
                m_views[band] << i;
        } else if (o.bandType == BandType::PageHeader) {
            // The first page header in list order is the one used; the same goes for the footer
            // below.
            if (m_header < 0)
                m_header = i;
        } else if (o.bandType == BandType::PageFooter) {
            if (m_footer < 0)
                m_footer = i;
        } else
            body << i;
    }
    // Bands print in the order they are designed, top to bottom.
    std::stable_sort(body.begin(), body.end(),
                     [&](int a, int b) { return objects[a].rect.top() < objects[b].rect.top(); });

    QList<Node> masters;
    QList<int> summaries;
    int pendingHeader = -1;
    // Points into the node lists, whose elements may move when they grow, so each append below is
    // followed by setting it again.
    Node *last = nullptr;
    for (int b : body) {
        const ReportObject &band = objects[b];
        // A continuing band joins the data band designed last before it, at whatever level that
        // is. With no data band before it, it is handled by its own type.
        if (band.continuesPrevious && last) {
            last->continuations << b;
            continue;
        }
        switch (band.bandType) {
        case BandType::MasterHeader:
            // Waits for the next master band, which takes it and clears it. A second header before
            // that master replaces the first.
            pendingHeader = b;
            break;
        case BandType::MasterData:
            masters.append(Node{b, pendingHeader, {}, {}});
            pendingHeader = -1;
            last = &masters.last();
            break;
        case BandType::DetailData:
            // A detail needs a master above it, and a sub-detail needs a detail under the latest
            // master; without one the band is left out of the tree.
            if (masters.isEmpty())
                break;
            masters.last().children.append(Node{b, -1, {}, {}});
            last = &masters.last().children.last();
            break;
        case BandType::SubDetailData:
            if (masters.isEmpty() || masters.last().children.isEmpty())
                break;
            masters.last().children.last().children.append(Node{b, -1, {}, {}});
            last = &masters.last().children.last().children.last();
            break;
        case BandType::Summary:
            summaries << b;
            break;
        default:
            break;
        }
    }

    // The body starts at its highest band but never above the page header's bottom: with a header
    // ending at 80 and a first band designed at 60, it starts at 80. It ends at the footer's top,
    // or at the page's height when there is no footer.
    double bodyTop = m_template->height();
    for (int b : body)
        bodyTop = std::min(bodyTop, objects[b].rect.top());
    if (m_header >= 0)
        bodyTop = std::max(bodyTop, objects[m_header].rect.bottom());
    m_bodyTop = body.isEmpty() ? 0 : bodyTop;
    m_bodyLimit = m_footer >= 0 ? objects[m_footer].rect.top() : m_template->height();

    // Opened before any record is read, so a template page whose loops have no records still gives
    // one page.
    startPage();
    for (const Node &node : masters)
        runNode(node);
    for (int s : summaries)
        if (objects[s].visible)
            printBand(s);
    finishPage(true);
}

void ReportLayout::runNode(const Node &node)
{
    const ReportObject &band = m_template->objects[node.band];
    if (!band.visible)
        return;
    DatasetWrapper *wrapper = m_report.findWrapper(band.datasetName);
    if (!wrapper) {
        // A band without a dataset prints once; one whose dataset is not there prints nothing.
        if (!band.datasetName.isEmpty())
            return;
        if (node.header >= 0 && m_template->objects[node.header].visible)
            printBand(node.header);
        // The null entry keeps the stack in step with the nesting. bandDataset() passes over it,
        // so a lone field name in this band reads from the nearest loop outside.
        m_walking << nullptr;
        printRecord(node);
        m_walking.removeLast();
        return;
    }
    // The header waits until start() has answered true, so a loop that does not start leaves no
    // header without records.
    if (!wrapper->start())
        return;
    if (node.header >= 0 && m_template->objects[node.header].visible)
        printBand(node.header);
    m_walking << wrapper;
    // The record current after start() is printed before advance() is asked for another.
    do
        printRecord(node);
    while (wrapper->advance());
    m_walking.removeLast();
}

bool ReportLayout::detailEmpty(const Node &node) const
{
    for (const Node &child : node.children) {
        const ReportObject &band = m_template->objects[child.band];
        if (!band.visible)
            continue;
        const DatasetWrapper *w = m_report.findWrapper(band.datasetName);
        // Without a wrapper, a band that names no dataset counts as something to print, and one
        // that names a dataset not found does not, which matches what runNode() does with each.
        if (!w ? band.datasetName.isEmpty()
               : w->dataset() && w->dataset()->isActive() && !w->dataset()->isEmpty())
            return false;
    }
    return true;
}

void ReportLayout::printRecord(const Node &node)
{
    const ReportObject &band = m_template->objects[node.band];
    // A record whose loops are all empty is skipped whole, its own band and continuations
    // included, unless the band's flag asks for it. A band with no loops designed inside it is not
    // subject to this.
    if (!node.children.isEmpty() && !(band.flags & BandPrintIfDetailEmpty) && detailEmpty(node))
        return;
    printBand(node.band);
    // The bands that continue the record and the loops inside it, in the order designed.
    int c = 0, d = 0;
    while (c < node.continuations.size() || d < node.children.size()) {
        // Both lists were filled from bands sorted by their design top, so comparing the first one
        // left in each is enough to merge them. On equal tops the loop goes first.
        const bool continuation = d >= node.children.size() ||
                                  (c < node.continuations.size() &&
                                   m_template->objects[node.continuations[c]].rect.top() <
                                       m_template->objects[node.children[d].band].rect.top());
        if (continuation) {
            if (m_template->objects[node.continuations[c]].visible)
                printBand(node.continuations[c]);
            ++c;
        } else
            runNode(node.children[d++]);
    }
}

ReportLayout::Instance ReportLayout::split(Instance &instance, double room)
{
    Instance rest;
    QList<PreparedItem> kept;
    for (const PreparedItem &item : instance.items) {
        // The 0.01 keeps an item that ends right at the limit from being pushed on by rounding.
        if (item.rect.bottom() <= room + 0.01) {
            kept << item;
            continue;
        }
        PreparedItem after = item;
        // An item wholly below the cut keeps its distance from it: with room 100, a top of 130
        // becomes 30. One that crosses the cut starts at 0.
        after.rect.moveTop(std::max(0.0, item.rect.top() - room));
        if (item.kind == ItemKind::Text && item.rect.top() < room) {
            // The lines that fit stay; the others go on.
            const auto measure = TextMeasure::of(setUpFont(item.font));
            const QStringList lines = item.text.split(u'\n');
            // The cast drops the part line. With room 50, top 10 and line spacing 12, (50 - 10 -
            // 4) / 12 gives 3 lines; of 5 lines, 3 stay in a height of 40 and 2 go on in a height
            // of 28.
            const auto fit =
                qsizetype((room - item.rect.top() - 2 * padding) / measure->lineSpacing());
            // When not even one line fits, or the cut falls below the last line, the item is not
            // divided and moves on whole.
            if (fit >= 1 && fit < lines.size()) {
                PreparedItem before = item;
                before.text = lines.mid(0, fit).join(u'\n');
                before.rect.setHeight(fit * measure->lineSpacing() + 2 * padding);
                kept << before;
                after.text = lines.mid(fit).join(u'\n');
                after.rect.moveTop(0);
                after.rect.setHeight((lines.size() - fit) * measure->lineSpacing() + 2 * padding);
            }
        }
        rest.items << after;
        rest.height = std::max(rest.height, after.rect.bottom());
    }
    // The band's own height is carried over as well as its items: a band of 300 cut at 100 leaves
    // at least 200, even if nothing is drawn there.
    rest.height = std::max(rest.height, instance.height - room);
    instance.items = kept;
    instance.height = room;
    return rest;
}

// Reads back the font text that setUp() wrote, since a prepared item carries its font as text.
QFont ReportLayout::setUpFont(const QString &text)
{
    QFont font;
    font.fromString(text);
    return font;
}

void ReportLayout::printBand(int band)
{
    // The height is known only after expanding. The same instance is then carried over page breaks
    // instead of being expanded again, so a get-value handler is not called twice for one
    // printing.
    Instance instance = expand(band);
    // A band that comes first on its page stays there even if it is too tall; moving it would
    // leave a page without a body and gain no room.
    if (m_pageHasBody && m_cursor + instance.height > m_bodyLimit) {
        finishPage(false);
        startPage();
    }
    // A band taller than the room a page has goes on over the next pages when it may break;
    // otherwise it is cut at the page's end.
    while ((m_template->objects[band].flags & BandMayBreak) &&
           m_cursor + instance.height > m_bodyLimit + 0.01 && m_bodyLimit > m_cursor) {
        const double before = instance.height;
        Instance rest = split(instance, m_bodyLimit - m_cursor);
        place(instance, m_cursor);
        finishPage(false);
        startPage();
        instance = rest;
        // An item that cannot be divided can leave a rest as tall as before. The loop stops then,
        // because further pages would never use it up.
        if (instance.height >= before)
            break;
    }
    place(instance, m_cursor);
    m_cursor += instance.height;
    m_pageHasBody = true;
}

ReportLayout::Instance ReportLayout::expand(int bandIndex)
{
    const ReportObject &band = m_template->objects[bandIndex];
    const double pageWidth = m_template->width();
    Instance out;
    double designBottom = 0, bottom = 0;
    // Views below one that grew move down with it.
    QList<QPair<double, double>> grown; // design bottom, growth
    for (int v : m_views.value(bandIndex)) {
        const ReportObject &view = m_template->objects[v];
        const double top = view.rect.top() - band.rect.top();
        double shift = 0;
        // A memo designed from 0 to 20 that ends at 50 has a growth of 30, so a view designed at
        // 20 or lower moves down by 30. Views beside it, with a higher design top, stay. The
        // largest growth is taken, not the sum.
        for (const auto &[grownBottom, growth] : grown)
            if (grownBottom <= top + 0.01)
                shift = std::max(shift, growth);
        PreparedItem item;
        item.rect = QRectF(view.rect.left(), top + shift, view.rect.width(), view.rect.height());
        switch (view.kind) {
        case ObjectKind::Memo: {
            const ViewSetUp &set = setUp(v);
            const QString text =
                expandBrackets(view.text(), [&](const QString &name) { return value(name, view); });
            double width = view.rect.width();
            QStringList lines = text.split(u'\n');
            if (view.flags & ViewAutoSize) {
                double widest = 0;
                for (const QString &line : lines)
                    widest = std::max(widest, set.measure->width(line));
                // An auto-size view grows to its widest line but not past the page's right edge.
                // This comes before wrapping because the wrap uses the resulting width.
                width = std::min(widest + 2 * padding, pageWidth - view.rect.left());
            }
            if (view.flags & ViewWordWrap)
                lines = set.measure->wrap(text, width - 2 * padding);
            double height = view.rect.height();
            // The design height is the least a view gets: 3 lines at spacing 12 need 3 * 12 + 4 =
            // 40, so a view of 20 grows to 40 and one of 60 stays at 60.
            if (view.flags & (ViewStretched | ViewAutoSize))
                height = std::max(height, lines.size() * set.measure->lineSpacing() + 2 * padding);
            item.kind = ItemKind::Text;
            item.rect.setWidth(width);
            item.rect.setHeight(height);
            item.text = lines.join(u'\n');
            item.font = set.fontText;
            item.colour = view.colour;
            item.alignment = view.alignment;
            break;
        }
        case ObjectKind::Rich: {
            QByteArray data = view.richData;
            // A first line that is not blank takes the place of the stored document. A line such
            // as "[Notes]" is read as a raw value, so the document does not go through display
            // formatting; other text is expanded and stored as UTF-8.
            if (!view.lines.isEmpty() && !view.lines.first().trimmed().isEmpty()) {
                const QString expression = view.lines.first().trimmed();
                QString name = expression;
                if (name.startsWith(u'[') && name.endsWith(u']'))
                    name = name.mid(1, name.size() - 2);
                else
                    name.clear();
                bool found = false;
                const data::Field *field = nullptr;
                data = name.isEmpty()
                           ? expandBrackets(expression,
                                            [&](const QString &n) { return value(n, view); })
                                 .toUtf8()
                           : richBytes(rawValue(name, found, &field));
                // expandBrackets() reports an unknown name through value(), but the raw read only
                // clears found, so it has to be checked here.
                if (!name.isEmpty() && !found)
                    throw ExpressionError(unknownName(name));
            }
            const ViewSetUp &set = setUp(v);
            double height = view.rect.height();
            if (view.flags & (ViewStretched | ViewAutoSize))
                height = std::max(height, richHeight(data, set.font, view.rect.width()));
            item.kind = ItemKind::Rich;
            item.rect.setHeight(height);
            // The document itself: the renderer lays it out where it draws it.
            item.image = data;
            item.font = set.fontText;
            break;
        }
        case ObjectKind::Picture:
            item.kind = ItemKind::Image;
            item.image = view.picture;
            break;
        case ObjectKind::Line:
            item.kind = ItemKind::Line;
            item.colour = view.colour;
            item.lineWidth = view.lineWidth;
            break;
        case ObjectKind::Band:
            continue;
        }
        const double designViewBottom = top + view.rect.height();
        designBottom = std::max(designBottom, designViewBottom);
        bottom = std::max(bottom, item.rect.bottom());
        // The growth includes the view's own shift, so it passes down a chain: a view moved by 30
        // that grows by 10 records 40 for those below it.
        grown.append({designViewBottom, item.rect.bottom() - designViewBottom});
        out.items << item;
    }
    // A stretched band grows by as much as its lowest item passes the lowest design bottom, which
    // keeps the blank space under the views. A band of 30 with views designed to 25 and ending at
    // 55 becomes 30 + 30 = 60.
    out.height = band.rect.height();
    if (band.flags & BandStretched)
        out.height += std::max(0.0, bottom - std::max(designBottom, 0.0));
    return out;
}

void ReportLayout::place(const Instance &instance, double top)
{
    // Each item is copied, since its rectangle changes here from the band's coordinates to the
    // page's.
    for (PreparedItem item : instance.items) {
        item.rect.translate(0, top);
        m_page.items << item;
    }
}

void ReportLayout::startPage()
{
    m_page = PreparedPage{QSizeF(m_template->width(), m_template->height()), {}};
    m_pageOpen = true;
    m_pageHasBody = false;
    // Raised before the header is expanded, because a PAGE# in it reads this number. It is not
    // reset between template pages, so the numbers run on through the whole report.
    ++m_pageNo;
    m_cursor = m_bodyTop;
    if (m_header >= 0) {
        const ReportObject &header = m_template->objects[m_header];
        // The header goes at its design position and does not move the cursor; m_bodyTop already
        // leaves room for it, also on a first page that omits it.
        if (header.visible && (m_pageNo > 1 || (header.flags & BandOnFirstPage)))
            place(expand(m_header), header.rect.top());
    }
}

void ReportLayout::finishPage(bool last)
{
    if (!m_pageOpen)
        return;
    // The footer is expanded as the page closes, after the body bands placed on it, so a get-value
    // handler that adds up totals has already seen them.
    if (m_footer >= 0) {
        const ReportObject &footer = m_template->objects[m_footer];
        // On the closing page of a template page the footer needs its flag, except when that is
        // page 1 of the report, which keeps its footer.
        if (footer.visible && (!last || m_pageNo == 1 || (footer.flags & BandOnLastPage)))
            place(expand(m_footer), footer.rect.top());
    }
    m_out.pages << m_page;
    m_pageOpen = false;
}

// The reference points into m_setUps, where a later insert may move it, so it holds only until
// setUp() is called for another view.
const ReportLayout::ViewSetUp &ReportLayout::setUp(int view)
{
    auto it = m_setUps.find(view);
    if (it == m_setUps.end()) {
        ViewSetUp set;
        set.font = viewFont(m_template->objects[view]);
        set.fontText = set.font.toString();
        set.measure = TextMeasure::of(set.font);
        it = m_setUps.insert(view, set);
    }
    return *it;
}

data::Dataset *ReportLayout::bandDataset() const
{
    for (auto it = m_walking.crbegin(); it != m_walking.crend(); ++it)
        if (*it)
            return (*it)->dataset();
    return nullptr;
}

QVariant ReportLayout::rawValue(const QString &expression, bool &found, const data::Field **field)
{
    // Assumed true for the early returns and cleared only when nothing answers. The field pointer
    // is written only when a dataset field gives the value, which is how value() knows to use the
    // field's own display text.
    found = true;
    const QString name = expression.trimmed();
    QVariant v;
    bool handled = false;
    if (m_report.onGetValue) {
        m_report.onGetValue(name, v, handled);
        if (handled)
            return v;
    }
    if (name.compare(u"DATE", Qt::CaseInsensitive) == 0)
        return m_started.date();
    if (name.compare(u"TIME", Qt::CaseInsensitive) == 0)
        return m_started.time();
    if (name.compare(u"PAGE#", Qt::CaseInsensitive) == 0)
        return m_pageNo;
    v = m_report.variable(name);
    // A variable holding an invalid value counts as not set, and the search goes on to the
    // datasets.
    if (v.isValid())
        return v;
    // A dotted name reaches the same field for the whole prepare.
    if (const auto cached = m_fields.constFind(name); cached != m_fields.cend()) {
        *field = *cached;
        return (*cached)->value();
    }
    const QStringList parts = splitName(name);
    data::Dataset *dataset = nullptr;
    if (parts.size() == 3 && m_report.datasetResolver)
        dataset = m_report.datasetResolver(parts[0], parts[1]);
    else if (parts.size() == 2) {
        if (DatasetWrapper *w = m_report.findWrapper(parts[0]))
            dataset = w->dataset();
    } else if (parts.size() == 1)
        dataset = bandDataset();
    // A dataset that is not active answers nothing, so a name that depends on it is reported as
    // unknown.
    if (dataset && dataset->isActive())
        if (const data::Field *f = dataset->findField(parts.last())) {
            // A lone field name is not kept, since the dataset it means changes with the band
            // being printed. The fields kept here must outlive the layout of this template page.
            if (parts.size() > 1)
                m_fields.insert(name, f);
            *field = f;
            return f->value();
        }
    found = false;
    return {};
}

QString ReportLayout::value(const QString &name, const ReportObject &view)
{
    bool found = false;
    const data::Field *field = nullptr;
    const QVariant v = rawValue(name, found, &field);
    if (!found)
        throw ExpressionError(unknownName(name.trimmed()));
    // The view's format comes before the field's. With none, the field writes its own display
    // text, except that text blobs are taken through asString().
    if (field && view.format.isEmpty())
        return field->dataType() == db::FieldType::BlobText ? field->asString()
                                                            : field->displayText();
    return formatValue(v, view.format);
}

} // namespace tolvana::report
