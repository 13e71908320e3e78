// The modules' configuration pages, docked into the dialog as tabs of their own.
#include "platform/sys/LogHook.h"
#include "shell/config/ConfiguracionForm.h"
#include "visual/config/ConfiguracionModuloForm.h"

#include <QTabWidget>
#include <exception>

namespace {

const QString kContext = QStringLiteral("TConfiguracionForm");

// A module is foreign code: what it throws is logged, and the other modules still get their turn.
template <typename Step> void guarded(Step step)
{
    try {
        step();
    } catch (const std::exception &e) {
        tolvana::sys::logFailure(kContext, QString::fromUtf8(e.what()));
    } catch (...) {
        tolvana::sys::logFailure(kContext, QStringLiteral("Excepción desconocida"));
    }
}

} // namespace

void TConfiguracionForm::UnSetModulePages()
{
    for (const TModulePageExports &module : std::as_const(FModules))
        if (module.UnSetConfigForm)
            guarded([&] { module.UnSetConfigForm(PageControl1); });
    FModules.clear();
}

void TConfiguracionForm::AddModules(const QList<TModulePageExports> &Mods)
{
    UnSetModulePages();
    for (const TModulePageExports &module : Mods) {
        if (!module.HasConfigForm || !module.SetConfigForm)
            continue;
        guarded([&] {
            if (!module.HasConfigForm())
                return;
            FModules << module;
            module.SetConfigForm(PageControl1);
        });
    }
    // Every page docked, new or docked again where its tab already was, brings up this dialog.
    for (QWidget *page : modulePages())
        static_cast<TConfiguracionModuloForm *>(page)->setNeedToShow(
            [this](QObject *Sender) { ShowModulePage(qobject_cast<QWidget *>(Sender)); });
    BuildReportFrames();
}

void TConfiguracionForm::ShowModulePage(QWidget *Page)
{
    PageControl1->setCurrentIndex(0);
    if (Page && PageControl1->indexOf(Page) >= 0)
        PageControl1->setCurrentWidget(Page);
    // Already up (the page asked from inside it): the tab is enough.
    if (!isVisible())
        exec();
}
