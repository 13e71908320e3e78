#pragma once

#include "platform/platform_global.h"
#include "platform/report/PreparedReport.h"
#include "platform/report/ReportTemplate.h"

#include <QObject>
#include <QPointer>
#include <QVariantMap>
#include <functional>

namespace tolvana::data {
class Dataset;
}

namespace tolvana::report {

class DatasetWrapper;

// A report: its own copy of a template, its variables and events, and the prepared report that
// prepare() lays out from them.
//
// Names in brackets in a view's text are read, in this order: the get-value event; DATE, TIME and
// PAGE#; the report's variables; "Component.Dataset.Field" through the dataset resolver;
// "Wrapper.Field" through the dataset wrappers; a lone field name in the band's own dataset. A
// field name may be in double quotes. Each band is expanded once each time it prints, and that
// text is measured and drawn, so a get-value handler that adds up totals sees each record once.
class TOLVANA_PLATFORM_EXPORT Report : public QObject
{
    Q_OBJECT
public:
    using GetValueHandler =
        std::function<void(const QString &name, QVariant &value, bool &handled)>;
    using Handler = std::function<void()>;
    using DatasetResolver =
        std::function<data::Dataset *(const QString &component, const QString &dataset)>;

    explicit Report(QObject *parent = nullptr);
    ~Report() override;

    ReportTemplate &reportTemplate() { return m_template; }
    const ReportTemplate &reportTemplate() const { return m_template; }
    void setReportTemplate(const ReportTemplate &templ) { m_template = templ; }
    ReportPage &page(int index = 0) { return m_template.pages[index]; }
    QString title() const { return m_template.title; }
    void setTitle(const QString &title) { m_template.title = title; }

    QVariant variable(const QString &name) const;
    void setVariable(const QString &name, const QVariant &value);

    // Where dataset wrappers are found by name: among the children of this object (the report's
    // window), and among the report's own.
    void setComponentOwner(QObject *owner) { m_owner = owner; }
    DatasetWrapper *findWrapper(const QString &name) const;

    GetValueHandler onGetValue;
    Handler onBeginDoc;
    DatasetResolver datasetResolver;

    // Lays the report out. False when it could not: the cause is in lastError() and in the log.
    bool prepare();
    const PreparedReport &prepared() const { return m_prepared; }
    void setPrepared(const PreparedReport &prepared) { m_prepared = prepared; }
    QString lastError() const { return m_lastError; }

private:
    ReportTemplate m_template;
    QVariantMap m_variables;
    QPointer<QObject> m_owner;
    PreparedReport m_prepared;
    QString m_lastError;
};

} // namespace tolvana::report
