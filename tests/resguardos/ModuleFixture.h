#pragma once

// The engine fixture's database as the module's workers and windows see it: the module's
// context points at it, the stand-in program lets go of its connection around a restore, and
// every message box is answered and kept.
#include "entity/Dialogo.h"
#include "modules/resguardos/BackupContext.h"
#include "modules/resguardos/BackupThreads.h"
#include "tests/resguardos/EngineFixture.h"
#include "tests/support/DatabaseFixture.h"
#include "visual/program/RestorePause.h"

#include <QMutex>
#include <QMutexLocker>

namespace tolvana::test {

class ModuleFixture : public EngineFixture
{
protected:
    void SetUp() override
    {
        EngineFixture::SetUp();
        resguardos::BackupContext context;
        context.databaseName = databasePath();
        context.parameters = embeddedParameters();
        context.store = &settings;
        resguardos::BackupContext::setCurrent(context);
        m_pause = restorepause::add(
            [this] {
                hookCalls << QStringLiteral("before");
                close();
            },
            [this](bool restored) {
                hookCalls << (restored ? QStringLiteral("after restored")
                                       : QStringLiteral("after failed"));
                open();
            });
        SetModoSilencioso(true);
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            QMutexLocker lock(&m_mutex);
            m_messages << msg;
            return answers.isEmpty() ? int(mrYes) : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        resguardos::stopAllAndWait();
        SetRespuestaSilenciosa({});
        SetModoSilencioso(false);
        restorepause::remove(m_pause);
        resguardos::BackupContext::setCurrent(std::nullopt);
        EngineFixture::TearDown();
    }

    // The message boxes shown so far, from any thread.
    QStringList messages()
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    // Answers for the next questions, in order; then yes.
    QList<int> answers;

private:
    QMutex m_mutex;
    QStringList m_messages;
    int m_pause = 0;
};

} // namespace tolvana::test
