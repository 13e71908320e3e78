#include "shell/config/ShellSeams.h"

TReportChoices &reportChoices()
{
    static TReportChoices choices;
    return choices;
}

TWindowSettings &windowSettings()
{
    static TWindowSettings settings;
    return settings;
}
