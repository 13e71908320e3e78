#pragma once

#include "platform/platform_global.h"

#include <QKeyCombination>
#include <QKeySequence>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAction;

namespace tolvana::ui {

class ActionList;

// A command of a window: what menus, tool bars and keys run. Its shortcuts are data only and are
// never put in Qt's shortcut map: two actions may share a key on purpose, and the window's
// ShortcutDispatcher decides which of them runs.
//
// Enabled, visible and checked are refreshed by the update handlers: by the idle pump while the
// program waits, and always right before the action runs.
class TOLVANA_PLATFORM_EXPORT Action : public QObject
{
    Q_OBJECT

public:
    using Handler = std::function<void(Action &)>;

    // A parent that is an ActionList takes the action in as one of its own.
    explicit Action(QObject *parent = nullptr);
    explicit Action(const QString &caption, QObject *parent = nullptr);
    ~Action() override;

    // May hold "&" before the accelerator letter ("&Guardar"); "&&" is a literal "&".
    QString caption() const { return m_caption; }
    void setCaption(const QString &caption);
    // "short|long": the short part is the tool tip, the long part the status bar text. Without "|"
    // both are the whole hint.
    QString hint() const { return m_hint; }
    void setHint(const QString &hint);
    QString category() const { return m_category; }
    void setCategory(const QString &category);
    int tag() const { return m_tag; }
    void setTag(int tag);
    int imageIndex() const { return m_imageIndex; } // -1: no image
    void setImageIndex(int index);

    QKeySequence shortcut() const { return m_shortcut; }
    void setShortcut(const QKeySequence &shortcut);
    QList<QKeySequence> secondaryShortcuts() const { return m_secondaryShortcuts; }
    void setSecondaryShortcuts(const QList<QKeySequence> &shortcuts);
    // Whether one of the single-key shortcuts is this key (keypad flag ignored on both sides).
    bool hasShortcut(QKeyCombination key) const;

    bool isEnabled() const { return m_enabled; }
    void setEnabled(bool enabled);
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible);
    bool isChecked() const { return m_checked; }
    void setChecked(bool checked);
    // Running the action flips its checked state first.
    bool autoCheck() const { return m_autoCheck; }
    void setAutoCheck(bool autoCheck);

    ActionList *actionList() const { return m_list; }

    // Runs the list's update handler and then, unless that one handled it, the action's own.
    void update();
    // Updates, then runs the action if it is enabled and visible: answers whether it ran.
    bool execute();

    // A QAction for menus and tool bars that follows this action, and whose text, tool tip,
    // enabled, visible and checked changes come back here; choosing it executes this action. The
    // primary shortcut appears in its text, after a tab, and is not set as the QAction's shortcut,
    // so Qt never runs the QAction from the keyboard. Gone when this action goes.
    QAction *createQAction(QObject *parent);

    // Assigned by the owner. Each runs on a copy, so a handler may replace itself.
    Handler onExecute;
    Handler onUpdate;

Q_SIGNALS:
    void changed();
    void triggered();

private:
    friend class ActionList;

    bool run(bool flipChecked);
    void setActionList(ActionList *list) { m_list = list; }

    QString m_caption;
    QString m_hint;
    QString m_category;
    int m_tag = 0;
    int m_imageIndex = -1;
    QKeySequence m_shortcut;
    QList<QKeySequence> m_secondaryShortcuts;
    bool m_enabled = true;
    bool m_visible = true;
    bool m_checked = false;
    bool m_autoCheck = false;
    ActionList *m_list = nullptr; // cleared by the list when it goes first
    bool m_pumped = false;        // joined the update pump
    QList<QPointer<QAction>> m_proxies;
};

} // namespace tolvana::ui
