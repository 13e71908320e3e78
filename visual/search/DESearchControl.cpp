/*
 * Watches the data source a search control is bound to and reports when record editing starts or
 * ends; it also judges typed characters against a field's type. Source signals lead to update,
 * which reduces the dataset state to one flag and signals only when that flag flips.
 */
#include "visual/search/DESearchControl.h"

#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"

using namespace tolvana;

TDESearchBinding::TDESearchBinding(QObject *parent)
    : QObject(parent), FDataLink(new data::DataLink(this))
{
    connect(FDataLink, &data::DataLink::activeChanged, this, [this] {
        // Runs first so that listeners to activeChanged already find editing() up to date.
        update();
        emit activeChanged();
    });
}

void TDESearchBinding::setDataSource(data::DataSource *Source)
{
    FDataLink->setDataSource(Source);
    // Otherwise the former source would go on calling update, and setting the same source again
    // would double its connections.
    for (const auto &c : FConnections)
        disconnect(c);
    FConnections.clear();
    FWatched = Source;
    if (Source) {
        // The source's state follows its dataset's, also while the link has no field to offer.
        FConnections << connect(Source, &data::DataSource::stateChanged, this,
                                &TDESearchBinding::update);
        FConnections << connect(Source, &data::DataSource::datasetChanged, this,
                                &TDESearchBinding::update);
        // FWatched is already null when destroyed arrives, so update sees an inactive state and
        // ends any editing.
        FConnections << connect(Source, &QObject::destroyed, this, &TDESearchBinding::update);
    }
    // The new source may already be editing, with no signal left to tell of it.
    update();
}

void TDESearchBinding::setFieldName(const QString &Name)
{
    FDataLink->setFieldName(Name);
}

data::Field *TDESearchBinding::field() const
{
    data::DataSource *source = FDataLink->dataSource();
    data::Dataset *dataset = source ? source->dataset() : nullptr;
    const QString name = FDataLink->fieldName();
    return dataset && !name.isEmpty() ? dataset->findField(name) : nullptr;
}

void TDESearchBinding::update()
{
    data::DataSource *source = FWatched;
    const data::DatasetState state = source ? source->state() : data::DatasetState::Inactive;
    const bool editing = state == data::DatasetState::Edit || state == data::DatasetState::Insert;
    if (editing == FEditing)
        return;
    FEditing = editing;
    emit editingChanged(editing);
}

// Looks at one character without its position: each one in 1.5E-3 passes for a Double field when
// the decimal separator is a point.
bool searchAcceptsChar(const data::Field *Field, QChar Char)
{
    if (!Field)
        return true;
    using db::FieldType;
    const bool digitOrSign = (Char >= u'0' && Char <= u'9') || Char == u'+' || Char == u'-';
    switch (Field->dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
        return digitOrSign;
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        return digitOrSign || Char == data::formatSettings().snapshot()->decimalSeparator ||
               Char == u'E' || Char == u'e';
    default:
        return true;
    }
}
