#pragma once

#include "entity/EntityLookup.h"
#include "visual/tarsine_global.h"

#include <QPointer>

class QObject;
class TDEBaseForm;

// One lookup of a window's entity and the window in which a value for it is picked. The lookup
// window is a child window of the owner (or of one of its parent windows) showing the lookup's
// entity when there is one, used and not owned; otherwise a window made on first use for the
// lookup entity, which the entry owns. The lookup belongs to the entity, not to the entry.
class TARSINE_EXPORT TFormLookup
{
public:
    TFormLookup(TDEBaseForm *Form, TEntityLookup *LookupData);
    // Frees the lookup window it made, unless the program is ending.
    ~TFormLookup();
    TFormLookup(const TFormLookup &) = delete;
    TFormLookup &operator=(const TFormLookup &) = delete;

    // lmMain: the owner window. lmChild: the lookup window, found or made on the first call
    // (nullptr when there is no child window of the lookup's entity name and no lookup entity).
    TDEBaseForm *getForm(TLookupMember Member);
    // The window of the member as it is now, making none.
    TDEBaseForm *madeForm(TLookupMember Member) const { return FForms[Member]; }
    // Whether the entry made its lookup window (and frees it).
    bool ownsLookupForm() const { return FOwnsChild; }
    TEntityLookup *LookupData() const { return FLookupData; }

    // Lets the user pick the owner's code in the lookup window (the lookup frame's OnLookup).
    // While the owner is browsing the window is only shown, and nothing is copied.
    void ShowSelect(QObject *Sender);

    // The child window standing for that entity name among the child windows of Form, then of
    // its parent window, and so on up.
    static TDEBaseForm *FindChildForm(TDEBaseForm *Form, const QString &Clase);

private:
    // Shows the window modally, picking (true when the user selected) or only browsing.
    static bool showModally(TDEBaseForm *Form, bool Select);
    bool cascade(TFieldMatchList &Matches, TDEBaseForm *Window);

    QPointer<TDEBaseForm> FForms[2];
    TEntityLookup *FLookupData;
    bool FOwnsChild = false;
};
