/*
 * Keeps a report's variables, finds its dataset wrappers by name, and turns one prepare() into
 * either laid-out pages or a logged error. prepare() runs the begin-document handler and then
 * hands this object to a ReportLayout, which calls back into variable() and findWrapper() while it
 * expands the bands.
 */
#include "platform/report/Report.h"

#include "platform/report/DatasetWrapper.h"
#include "platform/report/ReportLayout_p.h"
#include "platform/sys/LogHook.h"

namespace tolvana::report {

Report::Report(QObject *parent) : QObject(parent), m_owner(parent) {}

Report::~Report() = default;

QVariant Report::variable(const QString &name) const
{
    for (auto it = m_variables.cbegin(); it != m_variables.cend(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0)
            return it.value();
    return {};
}

void Report::setVariable(const QString &name, const QVariant &value)
{
    // The stored key keeps the case it was first set with: setting "Total" and then "TOTAL" leaves
    // one entry, "Total".
    for (auto it = m_variables.begin(); it != m_variables.end(); ++it)
        if (it.key().compare(name, Qt::CaseInsensitive) == 0) {
            it.value() = value;
            return;
        }
    m_variables.insert(name, value);
}

DatasetWrapper *Report::findWrapper(const QString &name) const
{
    if (name.isEmpty())
        return nullptr;
    // The owner's children are searched first, so its wrapper wins over one of the report's own
    // with the same name.
    for (const QObject *root :
         {static_cast<const QObject *>(m_owner.data()), static_cast<const QObject *>(this)}) {
        if (!root)
            continue;
        for (DatasetWrapper *w : root->findChildren<DatasetWrapper *>())
            if (w->objectName().compare(name, Qt::CaseInsensitive) == 0)
                return w;
    }
    return nullptr;
}

bool Report::prepare()
{
    m_lastError.clear();
    try {
        if (onBeginDoc)
            onBeginDoc();
        // Visibility, bindings and texts are read only now: the begin-document handler may
        // have changed any of them.
        ReportLayout layout(*this);
        m_prepared = layout.run();
        return true;
    } catch (const std::exception &e) {
        m_lastError = QString::fromUtf8(e.what());
    } catch (...) {
        m_lastError = QStringLiteral("error desconocido");
    }
    // After a failure only the title is left, so pages from an earlier prepare do not stay on
    // show.
    m_prepared = PreparedReport{m_template.title, {}};
    sys::logFailure(QStringLiteral("Informe \"%1\"").arg(m_template.title),
                    QStringLiteral("No se pudo preparar: %1").arg(m_lastError));
    return false;
}

} // namespace tolvana::report
