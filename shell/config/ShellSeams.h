#pragma once

#include "platform/ui/Colour.h"

#include <QString>
#include <QStringList>
#include <functional>

// What the configuration dialog and its settings reach of the report broker and the form broker.
// The report choices are the process-wide report broker's unless replaced; the window settings go
// nowhere until the program points them at the form broker it runs with.

// The report broker: its entities (in its order), the reports of each, and the report an entity
// always uses ("" lets the user choose).
struct TReportChoices
{
    std::function<QStringList()> entityNames;
    std::function<QStringList(const QString &Entity)> reportNames;
    std::function<void(const QString &Entity, const QString &Report)> setDefault;
};

// The form broker's settings for every entity window, open or still to come.
struct TWindowSettings
{
    std::function<void(bool)> setMenuVisible;
    std::function<void(bool)> setToolbarVisible;
    std::function<void(bool)> setButtonsVisible;
    std::function<void(tolvana::ui::Colour)> setHighlight;
};

// Process-wide; assigning replaces them, an empty TReportChoices leaves no choices.
TReportChoices &reportChoices();
TWindowSettings &windowSettings();
