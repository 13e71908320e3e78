#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QMenu;
class QObject;
class QWidget;

// What the menu builder asks of one module, taken from its exports.
struct ModuleMenuSource
{
    QString name;                                      // its ModuleName (may be empty)
    int count = 0;                                     // its MenuCount
    std::function<void(int, QAction *)> setMenuAction; // its SetMenuAction
    std::function<QString(const QString &)> menuPath;  // its MenuPath; empty when not exported
};

// Places the modules' menu entries on the menu bar before Sistema (its last item), as each module
// asks: by path, in a group named after the module, or at the top level. Each entry's action is
// made with ActionOwner as parent, named by the module, given Tag -1, handed to Prepare (which
// connects it) and kept only when Available answers true for its category.
void buildModuleMenus(QWidget *MenuBar, QAction *Sistema, const QList<ModuleMenuSource> &Modules,
                      QObject *ActionOwner, const std::function<bool(const QString &)> &Available,
                      const std::function<void(QAction *)> &Prepare);

// "Prestaciones 1.0" gives "Prestaciones": the text before the blank nearest before the first
// ".". Empty when the name holds no "."; the text before the "." when no blank comes before it.
QString ModuleGroupCaption(const QString &Name);
// The caption without its first "&".
QString StripAmpersand(const QString &Caption);

// The menu of that caption (compared exactly, without "&") among Parent's items; a new one is put
// where the walk stopped: before the first item that sorts after it or is Sistema.
QMenu *FindOrAddMenuItem(QWidget *Parent, const QString &Caption);
// Puts Item at the level the path names ("/" the top level, "/A/B/" inside group B of group A),
// before the first item that sorts after it or is Sistema. A path of any other shape counts as
// the top level.
void InsertAtMenuPath(QWidget *MenuBar, const QString &Path, QAction *Item);

// Captions kept sorted without regard to case by the user's locale, one copy of each.
class SortedCaptions
{
public:
    // The caption's position; a caption already present answers the position of the one present.
    int add(const QString &Caption);
    void remove(const QString &Caption);
    bool contains(const QString &Caption) const;
    void clear() { m_captions.clear(); }

private:
    QStringList m_captions;
};

// The action's category (the entity name) and its window's index, -1 before its first use.
QString actionCategory(const QAction *Action);
int actionTag(const QAction *Action);
void setActionTag(QAction *Action, int Tag);
