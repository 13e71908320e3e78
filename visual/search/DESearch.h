#pragma once

#include "visual/tarsine_global.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class QWidget;

namespace tolvana::data {
class DataSource;
class Field;
} // namespace tolvana::data

// What every search and filter control offers its window: the field it is bound to, the condition
// it yields (operation and value) and the event it fires when its criterion is given. The window
// reaches its controls only through this; a control is a widget that also derives from it.
class TARSINE_EXPORT IDESearch
{
public:
    using TSearchEvent = std::function<void(QObject *Sender)>;

    virtual ~IDESearch();

    virtual void SetDataField(const QString &Name) = 0;
    virtual void SetDataSource(tolvana::data::DataSource *Source) = 0;
    virtual void SetOnSearch(TSearchEvent Handler) = 0;
    virtual void SetVisible(bool Visible) = 0;
    // The control's own visibility flag, not whether it shows on screen now.
    virtual bool GetVisible() const = 0;
    virtual TSearchEvent GetOnSearch() const = 0;
    virtual QWidget *GetParent() const = 0;
    virtual QString GetDataField() const = 0;
    virtual tolvana::data::DataSource *GetDataSource() const = 0;
    // None without a data source, a data set or a field of that name.
    virtual tolvana::data::Field *GetField() const = 0;
    // Null or an empty text: no criterion.
    virtual QVariant GetValue() const = 0;
    virtual QString GetOperation() const = 0;
    virtual void Clear() = 0;
};

#define IDESearch_iid "org.tolvana.IDESearch"
Q_DECLARE_INTERFACE(IDESearch, IDESearch_iid)
