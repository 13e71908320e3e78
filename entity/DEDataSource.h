#pragma once

#include "entity/quorel_global.h"
#include "platform/data/DataSource.h"

// The data source of every entity (`Source` and `LookupSource`): the dataset's data source with a
// switch for the controls bound to it.
class QUOREL_EXPORT TDEDataSource : public tolvana::data::DataSource
{
    Q_OBJECT
public:
    explicit TDEDataSource(QObject *parent = nullptr);
    void SetControlsEnabled(bool Value) { setControlsEnabled(Value); }
};
