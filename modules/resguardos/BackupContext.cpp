/*
 * Gathers what a backup or restore works on, from the process-wide brokers or from a context set
 * in their place, and builds engines from it. current() returns a copy, so changing the result
 * does not alter the context that was set.
 */
#include "modules/resguardos/BackupContext.h"

#include "entity/EntityBroker.h"
#include "modules/resguardos/engine/BackupSettings.h"
#include "modules/resguardos/engine/BkDataModule.h"
#include "platform/db/DatabaseName.h"
#include "visual/window/FormBroker.h"

namespace tolvana::resguardos {

namespace {

std::optional<BackupContext> &overridden()
{
    static std::optional<BackupContext> context;
    return context;
}

} // namespace

BackupContext BackupContext::current()
{
    if (overridden())
        return *overridden();
    BackupContext context;
    // Without a broker or a connection the name and parameters stay empty; the store is looked up
    // separately and may still be found.
    if (TEntityBroker *broker = EntityBroker(); broker && broker->DataBase()) {
        context.databaseName = broker->DataBase()->name();
        context.parameters = broker->DataBase()->parameters();
    }
    if (TDEFormBroker *forms = FormBroker())
        context.store = forms->PrefStore();
    return context;
}

void BackupContext::setCurrent(std::optional<BackupContext> context)
{
    overridden() = std::move(context);
}

std::unique_ptr<TbkDataModule> BackupContext::makeEngine() const
{
    auto engine = std::make_unique<TbkDataModule>(databaseName, parameters, store);
    // An empty archiver leaves the engine's own choice alone.
    if (!archiver.isEmpty())
        engine->setArchiver(archiver);
    return engine;
}

QString BackupContext::backupFolder() const
{
    return BackupSettings::read(store).folder;
}

bool BackupContext::remote() const
{
    return db::DatabaseName::parse(databaseName).isServer();
}

} // namespace tolvana::resguardos
