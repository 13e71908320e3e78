/*
 * Makes entity windows by entity name and keeps their shared settings in step. addClass() and
 * removeClass() maintain the table, one descriptor per name, that getForm() searches. A new window
 * takes the stored settings at once; the setters for colour, visibility and preferences also reach
 * the windows already open, found through the application's windows rather than a list kept here.
 * FormBroker() hands out the installed broker, and pickFromEntityWindow() runs a pick through it.
 */
#include "visual/window/FormBroker.h"

#include "entity/DataEntityClass.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/WindowRegistry.h"
#include "visual/window/DEBaseForm.h"

#include <QWidget>

TDEFormClass::~TDEFormClass() = default;

TDEFormBroker::TDEFormBroker() = default;

// The windows already made stay with the application.
TDEFormBroker::~TDEFormBroker() = default;

void TDEFormBroker::addClass(const TDEFormClass &Class)
{
    const int version = TDataEntityClass::versionTenths(Class.Version());
    // Taken by reference, so a newer class replaces the older in its own slot. The descriptor is
    // kept by address and must outlive its registration.
    for (const TDEFormClass *&registered : FClases) {
        if (registered->ClaseEntidad() != Class.ClaseEntidad())
            continue;
        if (version > TDataEntityClass::versionTenths(registered->Version()))
            registered = &Class;
        return;
    }
    FClases.append(&Class);
}

void TDEFormBroker::removeClass(const TDEFormClass &Class)
{
    // Name and version decide, not the descriptor: a module removes what it registered even
    // through another descriptor of the same class.
    for (qsizetype i = 0; i < FClases.size(); ++i) {
        if (FClases[i]->ClaseEntidad() != Class.ClaseEntidad())
            continue;
        if (TDataEntityClass::versionTenths(FClases[i]->Version()) ==
            TDataEntityClass::versionTenths(Class.Version()))
            FClases.removeAt(i);
        // Names are unique in the list, so the search ends here, removed or not; removing a lower
        // version leaves the higher one that replaced it.
        return;
    }
}

const TDEFormClass *TDEFormBroker::GetClass(int Index) const
{
    return Index >= 0 && Index < FClases.size() ? FClases[Index] : nullptr;
}

TDEBaseForm *TDEFormBroker::getForm(const QString &Clase, TEntityType Kind)
{
    TDEBaseForm *form = nullptr;
    for (const TDEFormClass *c : std::as_const(FClases)) {
        if (c->ClaseEntidad() == Clase) {
            form = c->Create();
            break;
        }
    }
    if (!form)
        form = TDEBaseForm::create<TDEBaseForm>();
    tolvana::ui::ownForApplication(form);
    form->setFormType(Kind);
    if (FImgs)
        form->SetImages(FImgs);
    form->SetPrefSave(FPrefStore);
    form->SetHighlighting(FHighlights);
    applyVisibility(form);
    return form;
}

void TDEFormBroker::applyVisibility(TDEBaseForm *Form) const
{
    // The numbers stand for the menu (1), the tool bar (2) and the buttons (3).
    Form->SetMTBVisible(1, FMVisible);
    Form->SetMTBVisible(2, FTVisible);
    Form->SetMTBVisible(3, FBVisible);
}

void TDEFormBroker::SetHighlights(tolvana::ui::Colour Value)
{
    if (Value == FHighlights)
        return;
    FHighlights = Value;
    for (TDEBaseForm *form : openEntityWindows())
        form->SetHighlighting(Value);
}

void TDEFormBroker::SetBVisible(bool Value)
{
    if (Value == FBVisible)
        return;
    FBVisible = Value;
    SetMTBVisible();
}

void TDEFormBroker::SetMVisible(bool Value)
{
    if (Value == FMVisible)
        return;
    FMVisible = Value;
    SetMTBVisible();
}

void TDEFormBroker::SetTVisible(bool Value)
{
    if (Value == FTVisible)
        return;
    FTVisible = Value;
    SetMTBVisible();
}

void TDEFormBroker::SetPrefStore(IPrefStore *Value)
{
    // An unchanged value is not skipped: giving the same store again makes each open window save
    // again.
    FPrefStore = Value;
    for (TDEBaseForm *form : openEntityWindows()) {
        form->SetPrefSave(Value);
        form->SavePrefs();
    }
}

void TDEFormBroker::SetMTBVisible()
{
    for (TDEBaseForm *form : openEntityWindows()) {
        applyVisibility(form);
        form->SavePrefs();
    }
}

namespace {
TDEFormBroker *&installedBroker()
{
    static TDEFormBroker *broker = nullptr;
    return broker;
}
} // namespace

TDEFormBroker *FormBroker()
{
    TDEFormBroker *&broker = installedBroker();
    // After SetFormBroker(nullptr) the next call returns to the same own broker, registrations
    // included, since the static is made once.
    if (!broker) {
        // The program's own broker lives as long as the process: windows ask for it until the
        // very end.
        static TDEFormBroker own;
        broker = &own;
    }
    return broker;
}

void SetFormBroker(TDEFormBroker *Broker)
{
    installedBroker() = Broker;
}

bool pickFromEntityWindow(TDataEntity *Entity, QWidget *Parent)
{
    Q_UNUSED(Parent)
    if (!Entity || !FormBroker())
        return false;
    TDEBaseForm *form = FormBroker()->getForm(Entity->clase(), etLookup);
    // The window goes once the caller has read the pick. Letting go of the entity closes it;
    // one that was open before (a lookup others read) is opened again.
    QPointer<TDataEntity> entity(Entity);
    // Read before SetDataEntity() hands the entity over, so it is the state the caller left.
    const bool wasActive = Entity->Active();
    QObject::connect(form, &QObject::destroyed, [entity, wasActive] {
        if (!entity || !wasActive || entity->Active())
            return;
        // This runs during the window's destruction, where an escaping exception would end the
        // program, so a failed reopening is logged instead.
        try {
            entity->Open();
        } catch (const std::exception &e) {
            tolvana::sys::logFailure(QStringLiteral("TDEFormBroker"), QString::fromUtf8(e.what()));
        }
    });
    form->SetDataEntity(Entity);
    // The user is asked only if the window really took the entity; otherwise the answer is false.
    const bool picked = form->DataEntity() == Entity && form->DoSelect();
    form->deleteLater();
    return picked;
}

QList<TDEBaseForm *> openEntityWindows()
{
    QList<TDEBaseForm *> out;
    // By class name: a window class compiled into a module is an entity window too.
    for (QWidget *w : tolvana::ui::windowsInheriting("TDEBaseForm"))
        out << static_cast<TDEBaseForm *>(w);
    return out;
}

// The order carries meaning: maxcolorindex and maxbasicindex cut the table at 4 and 8, so a class
// inserted earlier would shift both groups.
const char *const dbcontrols[10] = {
    "tolvana::ui::DataEdit",       "tolvana::ui::DataMemo",
    "tolvana::ui::DataListBox",    "tolvana::ui::DataComboBox",
    "tolvana::ui::DataRichEdit",   "tolvana::ui::DataLabel",
    "tolvana::ui::DataRadioGroup", "tolvana::ui::DataImage",
    "tolvana::ui::DataCheckBox",   "TDEFrame",
};

int dbControlIndex(const QWidget *Control, int Last)
{
    // With the default Last of 8 a TDEFrame gives -1; passing 9 finds it at index 9.
    for (int i = 0; i <= Last && i < 10; ++i)
        if (Control->inherits(dbcontrols[i]))
            return i;
    return -1;
}
