#include "platform/ui/WindowRegistry.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace tolvana::ui {

namespace {

// GUI thread only, so plain lists. Destroyed objects leave nulls, dropped when next touched.
QList<QPointer<QObject>> &components()
{
    static QList<QPointer<QObject>> list;
    return list;
}

QList<QPointer<QObject>> &owned()
{
    static QList<QPointer<QObject>> list;
    return list;
}

// Everything given to the registry in either way, in the order first given.
QList<QPointer<QObject>> &known()
{
    static QList<QPointer<QObject>> list;
    return list;
}

void append(QList<QPointer<QObject>> &list, QObject *object)
{
    list.removeIf([](const QPointer<QObject> &p) { return p.isNull(); });
    if (!list.contains(object))
        list.append(object);
}

bool isTaken(const QString &name)
{
    for (const QPointer<QObject> &object : std::as_const(components())) {
        if (object && object->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

} // namespace

QString uniqueComponentName(const QString &base)
{
    if (base.isEmpty() || !isTaken(base))
        return base;
    for (int n = 1;; ++n) {
        const QString name = base + u'_' + QString::number(n);
        if (!isTaken(name))
            return name;
    }
}

void registerComponent(QObject *object)
{
    if (!object)
        return;
    append(components(), object);
    append(known(), object);
}

QList<QWidget *> windowsInheriting(const char *className)
{
    QList<QWidget *> windows;
    auto matches = [className](QObject *object) {
        auto *widget = qobject_cast<QWidget *>(object);
        return widget && widget->isWindow() && widget->inherits(className) ? widget : nullptr;
    };
    for (const QPointer<QObject> &object : std::as_const(known())) {
        if (QWidget *window = object ? matches(object) : nullptr)
            windows.append(window);
    }
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (matches(widget) && !windows.contains(widget))
            windows.append(widget);
    }
    return windows;
}

void ownForApplication(QObject *object)
{
    if (!object)
        return;
    append(owned(), object);
    append(known(), object);
}

void freeApplicationObjects()
{
    // One at a time from the end: a destructor may free others of the list, or own new ones.
    QList<QPointer<QObject>> &list = owned();
    while (!list.isEmpty()) {
        const QPointer<QObject> last = list.takeLast();
        delete last.data();
    }
}

} // namespace tolvana::ui
