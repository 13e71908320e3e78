#pragma once

#include "platform/platform_global.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace tolvana::ui {

class Action;

// The actions of one window or module, in order: the order the dispatcher tries them in.
class TOLVANA_PLATFORM_EXPORT ActionList : public QObject
{
    Q_OBJECT

public:
    // Runs before each action's own update handler; setting handled skips the action's own.
    using UpdateHandler = std::function<void(Action &action, bool &handled)>;
    using const_iterator = QList<Action *>::const_iterator;

    explicit ActionList(QObject *parent = nullptr);
    ~ActionList() override;

    // Appends the action, taking it from its previous list. The list becomes its parent when it has
    // none; an action that has a parent stays owned by it.
    void addAction(Action *action);
    // Takes the action out of the list; its parent is left as it is.
    void removeAction(Action *action);

    QList<Action *> actions() const { return m_actions; }
    qsizetype count() const { return m_actions.size(); }
    Action *at(qsizetype index) const { return m_actions.at(index); }
    const_iterator begin() const { return m_actions.cbegin(); }
    const_iterator end() const { return m_actions.cend(); }

    // By object name; null when none.
    Action *find(const QString &name) const;
    // By caption as written ("&Guardar") or as shown ("Guardar"), ignoring case; null when none.
    Action *findByCaption(const QString &caption) const;
    QList<Action *> actionsInCategory(const QString &category) const;
    // Each category once, in the order of its first action.
    QStringList categories() const;

    UpdateHandler onUpdate;

private:
    friend class Action;
    void forget(Action *action);

    QList<Action *> m_actions;
};

} // namespace tolvana::ui
