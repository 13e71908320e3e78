#pragma once

#include "platform/data/Dataset.h"
#include "platform/data/PackedRow_p.h"

#include <optional>

namespace tolvana::data {

// A dataset keeps every row it read: a row is its packed values and a few bytes besides.
struct Dataset::Row
{
    PackedRow values;                  // data fields then calculated fields
    std::optional<PackedRow> original; // values as read, while pending
    UpdateStatus status = UpdateStatus::Unmodified;
    bool applied = false; // its statement ran; waits for commitUpdates()
    bool listed = false;  // among the dataset's changed rows
    quint64 changeOrder = 0;
};

} // namespace tolvana::data
