#pragma once

#include "platform/data/Dataset.h"

namespace tolvana::data {

// Holds a dataset's controls disabled for a scope: bound controls repaint once, when it ends.
class ControlsDisabled
{
public:
    explicit ControlsDisabled(Dataset *dataset) : m_dataset(dataset)
    {
        m_dataset->disableControls();
    }
    ~ControlsDisabled() { m_dataset->enableControls(); }
    ControlsDisabled(const ControlsDisabled &) = delete;
    ControlsDisabled &operator=(const ControlsDisabled &) = delete;

private:
    Dataset *m_dataset;
};

} // namespace tolvana::data
