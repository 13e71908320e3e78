#pragma once

#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

#include <QDateTime>
#include <QHash>
#include <QList>
#include <functional>
#include <memory>
#include <stdexcept>

namespace tolvana::data {
class Dataset;
class Field;
} // namespace tolvana::data

namespace tolvana::report {

class DatasetWrapper;
class Report;
class TextMeasure;

// A name in brackets that nothing answers, or a value that cannot be shown.
class ExpressionError : public std::runtime_error
{
public:
    explicit ExpressionError(const QString &message)
        : std::runtime_error(message.toUtf8().constData())
    {}
};

// The text with each [name] replaced by what value(name) gives; the rest stays as written.
QString expandBrackets(const QString &text, const std::function<QString(const QString &)> &value);
// The parts of a dotted name, each without its double quotes.
QStringList splitName(const QString &name);
// A value written with a display format ("dd/mm/yyyy", "hh:nn", "#,##0.00"), or in the program's
// own formats when there is none.
QString formatValue(const QVariant &value, const QString &format);

// One pass of laying a report out into pages.
class ReportLayout
{
public:
    explicit ReportLayout(Report &report);
    PreparedReport run();

private:
    // A data band with the bands printed with each of its records and the loops inside it.
    struct Node
    {
        int band = -1;
        int header = -1;
        QList<int> continuations;
        QList<Node> children;
    };
    // A band expanded once: its height and its items, placed from the band's top.
    struct Instance
    {
        double height = 0;
        QList<PreparedItem> items;
    };

    void layoutPage(int pageIndex);
    void runNode(const Node &node);
    void printRecord(const Node &node);
    // Whether none of the record's detail loops has a record to print.
    bool detailEmpty(const Node &node) const;
    void printBand(int band);
    Instance expand(int band);
    // Leaves in the instance what fits in the room (text cut between lines) and answers the
    // rest, placed from its own top.
    Instance split(Instance &instance, double room);
    static QFont setUpFont(const QString &text);
    void place(const Instance &instance, double top);
    void startPage();
    void finishPage(bool last);
    QString value(const QString &name, const ReportObject &view);
    // What a memo or rich view needs for every band it prints in, made once per prepare.
    struct ViewSetUp
    {
        QFont font;
        QString fontText;
        std::shared_ptr<const TextMeasure> measure;
    };
    const ViewSetUp &setUp(int view);
    QVariant rawValue(const QString &name, bool &found, const data::Field **field);
    data::Dataset *bandDataset() const;

    Report &m_report;
    const ReportPage *m_template = nullptr;
    QHash<int, QList<int>> m_views; // band index -> its views, in list order
    int m_header = -1, m_footer = -1;
    double m_bodyTop = 0, m_bodyLimit = 0;
    PreparedReport m_out;
    PreparedPage m_page;
    bool m_pageOpen = false;
    bool m_pageHasBody = false;
    int m_pageNo = 0;
    double m_cursor = 0;
    QList<DatasetWrapper *> m_walking; // the wrappers of the bands being printed, innermost last
    QDateTime m_started;
    QHash<int, ViewSetUp> m_setUps;
    // Fields already found for a dotted name.
    QHash<QString, const data::Field *> m_fields;
};

} // namespace tolvana::report
