#pragma once

#include "entity/Dialogo.h"

#include <QStringList>

namespace tolvana::test {

// Silences the message boxes while it lives, keeping each message and giving each question the
// answer set.
class MessageCapture
{
public:
    explicit MessageCapture(int answer = mrYes)
    {
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([this, answer](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            messages << msg;
            return answer;
        });
    }
    ~MessageCapture()
    {
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
    }

    QStringList messages;
};

} // namespace tolvana::test
