#pragma once

#include "entity/EntityTypes.h"
#include "platform/ui/Colour.h"
#include "visual/tarsine_global.h"

#include <QList>
#include <QString>

class IPrefStore;
class QWidget;
class TDataEntity;
class TDEBaseForm;

namespace tolvana::ui {
class ImageList;
}

// The class-level identity of a window class: C++ has no class references, so each window class
// registers one descriptor that answers its class functions and makes windows of it.
class TARSINE_EXPORT TDEFormClass
{
public:
    virtual ~TDEFormClass();
    virtual QString ClaseEntidad() const = 0;
    virtual double Version() const = 0;
    // A new window of the class, its set-up (init) run, owned by nobody yet.
    virtual TDEBaseForm *Create() const = 0;
};

// The descriptor of window class T, answering through T's static class functions. The one
// descriptor of a class lives in the module that holds the class (a static in its .cpp).
template <typename T> class TDEFormClassOf : public TDEFormClass
{
public:
    QString ClaseEntidad() const override { return T::ClaseEntidad(); }
    double Version() const override { return T::Version(); }
    TDEBaseForm *Create() const override
    {
        T *form = new T();
        form->init();
        return form;
    }
};

// Every entity window is asked of the broker by entity name: it keeps one window class per name
// (the highest version) and hands every window it makes, and every entity window open when they
// change, the program's window settings. GUI thread only.
class TARSINE_EXPORT TDEFormBroker
{
public:
    TDEFormBroker();
    ~TDEFormBroker();
    TDEFormBroker(const TDEFormBroker &) = delete;
    TDEFormBroker &operator=(const TDEFormBroker &) = delete;

    // The class takes the place of a registered one of its name only with a higher version.
    void addClass(const TDEFormClass &Class);
    // Removes the registration of the class's name when it has the class's version.
    void removeClass(const TDEFormClass &Class);
    int GetCCount() const { return int(FClases.size()); }
    int ClassCount() const { return GetCCount(); }
    // nullptr out of range.
    const TDEFormClass *GetClass(int Index) const;

    // A new window for the entity name, every call; a plain TDEBaseForm for a name without a
    // registered class. It is not shown and has no entity yet; the application owns it.
    TDEBaseForm *getForm(const QString &Clase, TEntityType Kind);

    tolvana::ui::ImageList *Images() const { return FImgs; }
    void setImages(tolvana::ui::ImageList *Images) { FImgs = Images; }
    tolvana::ui::Colour HighlightEditFields() const { return FHighlights; }
    void SetHighlights(tolvana::ui::Colour Value);
    bool ButtonsVisible() const { return FBVisible; }
    void SetBVisible(bool Value);
    bool MenuVisible() const { return FMVisible; }
    void SetMVisible(bool Value);
    bool ToolbarVisible() const { return FTVisible; }
    void SetTVisible(bool Value);
    IPrefStore *PrefStore() const { return FPrefStore; }
    void SetPrefStore(IPrefStore *Value);
    // Applies the three visibility settings to every open entity window and saves its
    // preferences.
    void SetMTBVisible();

private:
    void applyVisibility(TDEBaseForm *Form) const;

    tolvana::ui::ImageList *FImgs = nullptr;
    QList<const TDEFormClass *> FClases;
    tolvana::ui::Colour FHighlights{0};
    bool FBVisible = false;
    bool FMVisible = false;
    bool FTVisible = false;
    IPrefStore *FPrefStore = nullptr;
};

// The program's broker. One is made on first use; the shell puts another in its place while a
// module loads and puts its own back afterwards (the broker given is not owned).
TARSINE_EXPORT TDEFormBroker *FormBroker();
TARSINE_EXPORT void SetFormBroker(TDEFormBroker *Broker);

// Lets the user pick a record of the entity in a new window of its name made by the program's
// broker for picking; answers whether one was picked, the entity then standing on it. The
// program gives it to the search lookup boxes as their picker.
TARSINE_EXPORT bool pickFromEntityWindow(TDataEntity *Entity, QWidget *Parent);

// The entity windows open now (hidden ones included), in the order they were made.
TARSINE_EXPORT QList<TDEBaseForm *> openEntityWindows();

// The data-aware control classes, by class name: the first maxbasicindex + 1 are the plain
// controls bound through their data source and field, and among them the first
// maxcolorindex + 1 take the highlight colour; the last is the field frame.
TARSINE_EXPORT extern const char *const dbcontrols[10];
constexpr int maxcolorindex = 4;
constexpr int maxbasicindex = 8;
// The index in dbcontrols of the control's class, looking at entries 0 to Last; -1 for none.
TARSINE_EXPORT int dbControlIndex(const QWidget *Control, int Last = maxbasicindex);
