#pragma once

#include "platform/data/DataLink.h"
#include "platform/data/DataSource.h"
#include "platform/data/Dataset.h"
#include "visual/search/DESearch.h"
#include "visual/tarsine_global.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

// The binding every search control shares: the field data link (data source and field name) and
// the notice that the bound dataset starts or stops editing a record, so that no criterion can
// be changed while the window edits one.
class TARSINE_EXPORT TDESearchBinding : public QObject
{
    Q_OBJECT
public:
    explicit TDESearchBinding(QObject *parent = nullptr);

    tolvana::data::DataLink *link() const { return FDataLink; }
    tolvana::data::DataSource *dataSource() const { return FDataLink->dataSource(); }
    void setDataSource(tolvana::data::DataSource *Source);
    QString fieldName() const { return FDataLink->fieldName(); }
    void setFieldName(const QString &Name);
    // The field of that name in the source's dataset, open or not; none without either.
    tolvana::data::Field *field() const;
    // The dataset edits or inserts a record.
    bool editing() const { return FEditing; }

signals:
    void editingChanged(bool editing);
    // The dataset was opened or closed, or another one bound.
    void activeChanged();

private:
    void update();

    tolvana::data::DataLink *FDataLink;
    QPointer<tolvana::data::DataSource> FWatched;
    QList<QMetaObject::Connection> FConnections;
    bool FEditing = false;
};

// Whether a character typed into a search box can be part of the field's value: digits and signs
// for whole numbers, and the decimal separator and an exponent for the others; anything for text
// and dates.
TARSINE_EXPORT bool searchAcceptsChar(const tolvana::data::Field *Field, QChar Char);

// The part of IDESearch that is the same in every control, over the control's widget class W.
// A control adds its value, its default operation, Clear and what it does while the dataset edits.
template <class W> class TDESearchControl : public W, public IDESearch
{
public:
    explicit TDESearchControl(QWidget *parent = nullptr) : W(parent)
    {
        FBinding = new TDESearchBinding(this);
        FBinding->link()->setControl(this);
        QObject::connect(FBinding, &TDESearchBinding::editingChanged, this,
                         [this](bool editing) { editingChanged(editing); });
    }

    void SetDataField(const QString &Name) override { FBinding->setFieldName(Name); }
    QString GetDataField() const override { return FBinding->fieldName(); }
    void SetDataSource(tolvana::data::DataSource *Source) override
    {
        FBinding->setDataSource(Source);
    }
    tolvana::data::DataSource *GetDataSource() const override { return FBinding->dataSource(); }
    void SetOnSearch(TSearchEvent Handler) override { FOnSearch = std::move(Handler); }
    TSearchEvent GetOnSearch() const override { return FOnSearch; }
    void SetVisible(bool Visible) override { W::setVisible(Visible); }
    bool GetVisible() const override { return !W::isHidden(); }
    QWidget *GetParent() const override { return W::parentWidget(); }
    tolvana::data::Field *GetField() const override { return FBinding->field(); }

    // The property names the forms use.
    QString SearchField() const { return GetDataField(); }
    void setSearchField(const QString &Name) { SetDataField(Name); }
    QString SearchCriteria() const { return FOperation; }
    virtual void setSearchCriteria(const QString &Value) { FOperation = Value; }
    TSearchEvent OnSearch() const { return FOnSearch; }
    void setOnSearch(TSearchEvent Handler) { SetOnSearch(std::move(Handler)); }
    // The dataset edits a record: the criterion cannot change now.
    bool searchLocked() const { return FBinding->editing(); }
    // Tells when that starts and ends (for the parts of a frame beside the control).
    TDESearchBinding *searchBinding() const { return FBinding; }

protected:
    // The operation the control yields when SearchCriteria is empty.
    virtual QString defaultOperation() const { return QStringLiteral("="); }
    QString operation() const { return FOperation.isEmpty() ? defaultOperation() : FOperation; }
    virtual void editingChanged(bool Editing) = 0;
    void fireSearch()
    {
        if (FOnSearch)
            FOnSearch(this);
    }
    TDESearchBinding *binding() const { return FBinding; }

    TDESearchBinding *FBinding;
    TSearchEvent FOnSearch;
    QString FOperation;
};
