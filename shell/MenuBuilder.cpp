/*
 * Turns what each loaded module offers into actions on the menu bar, with "Sistema" as the stop
 * for new top-level items. For each module buildModuleMenus picks one of three placements: nested
 * groups along a path the module names, one group for the module, or a single entry on the bar
 * itself. Path entries and groups find their place by comparing captions already in the menu, by
 * character code; the other entries take an index from SortedCaptions, which compares by locale
 * and ignores case. An action must be filled in by its module before anything else, because its
 * category decides whether it is kept and its text decides where it goes.
 */
#include "shell/MenuBuilder.h"

#include <QAction>
#include <QCollator>
#include <QMenu>
#include <QWidget>

namespace {
const QString sistema = QStringLiteral("Sistema");

// The first of the level's items that the caption goes before.
QAction *insertionPoint(QWidget *Level, const QString &Caption)
{
    // Falling through to null is a valid answer: QWidget::insertAction appends when given no item
    // to go before. Equal captions do not stop the search, so a new item lands after its
    // namesakes.
    for (QAction *item : Level->actions()) {
        const QString caption = StripAmpersand(item->text());
        if (caption == sistema || QString::compare(caption, Caption, Qt::CaseSensitive) > 0)
            return item;
    }
    return nullptr;
}

QCollator captionCollator()
{
    QCollator collator{QLocale()};
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    return collator;
}

// The top-level item at that index, never past Sistema.
QAction *topLevelBefore(QWidget *MenuBar, QAction *Sistema, int Index)
{
    const QList<QAction *> items = MenuBar->actions();
    const int sistemaAt = static_cast<int>(items.indexOf(Sistema));
    // Clamped, so an index of 5 with Sistema at 2 still inserts just before Sistema.
    if (sistemaAt >= 0 && Index >= sistemaAt)
        return Sistema;
    return items.value(Index, Sistema);
}
} // namespace

QString StripAmpersand(const QString &Caption)
{
    QString stripped = Caption;
    const qsizetype at = stripped.indexOf(QLatin1Char('&'));
    if (at >= 0)
        stripped.remove(at, 1);
    return stripped;
}

QString ModuleGroupCaption(const QString &Name)
{
    const qsizetype dot = Name.indexOf(QLatin1Char('.'));
    if (dot < 0)
        return QString();
    // Cuts a trailing version off the name: in "Personas 2.1" the dot is at 10 and the last blank
    // before it at 8, which leaves "Personas". A name with no dot gives an empty string, and the
    // caller then uses the whole name.
    const qsizetype blank = Name.lastIndexOf(QLatin1Char(' '), dot);
    return blank < 0 ? Name.left(dot) : Name.left(blank);
}

QMenu *FindOrAddMenuItem(QWidget *Parent, const QString &Caption)
{
    const QString wanted = StripAmpersand(Caption);
    for (QAction *item : Parent->actions()) {
        const QString caption = StripAmpersand(item->text());
        // Tested before the stop below, so a group called "Sistema" resolves to that item's own
        // menu when it has one. A plain action with the wanted caption is no group and is passed
        // over.
        if (caption == wanted && item->menu())
            return item->menu();
        if (caption == sistema || QString::compare(caption, wanted, Qt::CaseSensitive) > 0) {
            auto *menu = new QMenu(wanted, Parent);
            Parent->insertAction(item, menu->menuAction());
            return menu;
        }
    }
    auto *menu = new QMenu(wanted, Parent);
    Parent->addAction(menu->menuAction());
    return menu;
}

void InsertAtMenuPath(QWidget *MenuBar, const QString &Path, QAction *Item)
{
    QWidget *level = MenuBar;
    QString rest = Path;
    // "/A/B/": one group between each pair of slashes. Anything else places at the top level.
    if (rest.size() > 1 && rest.startsWith(QLatin1Char('/')) && rest.endsWith(QLatin1Char('/'))) {
        // "/A/B/" becomes "A/B/", giving group "A" and rest "/B/", then group "B" and rest "/",
        // which ends the loop. The final slash checked above guarantees that indexOf finds one
        // each time; the empty group in "/A//B/" is skipped.
        while (rest != QLatin1String("/")) {
            rest.remove(0, 1);
            const qsizetype slash = rest.indexOf(QLatin1Char('/'));
            const QString group = rest.left(slash);
            if (!group.isEmpty())
                level = FindOrAddMenuItem(level, group);
            rest = rest.mid(slash);
        }
    }
    level->insertAction(insertionPoint(level, StripAmpersand(Item->text())), Item);
}

// Answers the caption's index in the sorted list, which callers use as a menu position: "Compras"
// added to "Altas", "Ventas" gives 1. A caption equal but for case is not stored again; the index
// of the one held comes back.
int SortedCaptions::add(const QString &Caption)
{
    const QCollator collator = captionCollator();
    for (int i = 0; i < m_captions.size(); ++i) {
        const int order = collator.compare(m_captions[i], Caption);
        if (order == 0)
            return i;
        if (order > 0) {
            m_captions.insert(i, Caption);
            return i;
        }
    }
    m_captions.append(Caption);
    return static_cast<int>(m_captions.size() - 1);
}

void SortedCaptions::remove(const QString &Caption)
{
    const QCollator collator = captionCollator();
    for (int i = 0; i < m_captions.size(); ++i)
        if (collator.compare(m_captions[i], Caption) == 0) {
            m_captions.removeAt(i);
            return;
        }
}

bool SortedCaptions::contains(const QString &Caption) const
{
    const QCollator collator = captionCollator();
    for (const QString &c : m_captions)
        if (collator.compare(c, Caption) == 0)
            return true;
    return false;
}

QString actionCategory(const QAction *Action)
{
    return Action->property("Category").toString();
}

int actionTag(const QAction *Action)
{
    const QVariant tag = Action->property("Tag");
    // An action never tagged answers -1, which keeps it apart from one tagged 0.
    return tag.isValid() ? tag.toInt() : -1;
}

void setActionTag(QAction *Action, int Tag)
{
    Action->setProperty("Tag", Tag);
}

namespace {
void placeModuleEntries(QWidget *MenuBar, QAction *Sistema, const ModuleMenuSource &module,
                        SortedCaptions &topLevel, SortedCaptions &own, QObject *ActionOwner,
                        const std::function<bool(const QString &)> &Available,
                        const std::function<void(QAction *)> &Prepare);
}

void buildModuleMenus(QWidget *MenuBar, QAction *Sistema, const QList<ModuleMenuSource> &Modules,
                      QObject *ActionOwner, const std::function<bool(const QString &)> &Available,
                      const std::function<void(QAction *)> &Prepare)
{
    // Kept across modules, since single entries from different modules share the bar; the other
    // list is cleared for each module.
    SortedCaptions topLevel;
    SortedCaptions own;
    for (const ModuleMenuSource &module : Modules) {
        // One module's failure costs only its own entries.
        try {
            placeModuleEntries(MenuBar, Sistema, module, topLevel, own, ActionOwner, Available,
                               Prepare);
        } catch (...) {
        }
    }
}

namespace {
void placeModuleEntries(QWidget *MenuBar, QAction *Sistema, const ModuleMenuSource &module,
                        SortedCaptions &topLevel, SortedCaptions &own, QObject *ActionOwner,
                        const std::function<bool(const QString &)> &Available,
                        const std::function<void(QAction *)> &Prepare)
{
    {
        const int n = module.count;
        // A non-empty answer for "raiz" is what marks a module as placing its entries by path.
        const bool withPaths =
            module.menuPath && !module.menuPath(QStringLiteral("raiz")).isEmpty();
        QMenu *group = nullptr;
        // A lone entry gets no group and goes straight on the bar.
        if (!withPaths && n >= 2) {
            QString caption = ModuleGroupCaption(module.name);
            if (caption.isEmpty())
                caption = module.name;
            group = FindOrAddMenuItem(MenuBar, caption);
        }
        own.clear();
        for (int k = 0; k < n; ++k) {
            auto *action = new QAction(ActionOwner);
            if (module.setMenuAction)
                module.setMenuAction(k, action);
            // Set after the module has filled the action in, so a tag it put there does not
            // survive.
            setActionTag(action, -1);
            const QString category = actionCategory(action);
            // The action is in no menu and has no handler from Prepare yet, so it can simply be
            // deleted. Without setMenuAction the category stays empty and every entry ends here.
            if (category.isEmpty() || !Available(category)) {
                delete action;
                continue;
            }
            if (Prepare)
                Prepare(action);
            const QString caption = StripAmpersand(action->text());
            if (withPaths) {
                InsertAtMenuPath(MenuBar, module.menuPath(category), action);
            } else if (group) {
                const int at = own.add(caption);
                // An index past the last action yields null, which appends.
                group->insertAction(group->actions().value(at), action);
            } else {
                const int at = topLevel.add(caption);
                MenuBar->insertAction(topLevelBefore(MenuBar, Sistema, at), action);
            }
        }
        // A group only this module made and left empty goes. Only the running list's own
        // captions are single entries: a group's caption is never taken out of it.
        if (group && group->actions().isEmpty())
            delete group;
    }
}
} // namespace
