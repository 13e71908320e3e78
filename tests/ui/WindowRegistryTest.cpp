/*
 * Exercises a registry of live objects: it hands out unused names, lists top-level windows by
 * class, and destroys the objects given to the application. The registry is reached through free
 * functions and its state outlives a single test, so the tests rely on an object dropping out of
 * it when destroyed. Names follow the objects' current names, while the listing and the freeing
 * follow the order in which objects were handed over, the freeing backwards.
 */
#include "platform/ui/WindowRegistry.h"

#include <QDialog>
#include <QFrame>
#include <QMainWindow>
#include <QPointer>
#include <QStringList>
#include <gtest/gtest.h>
#include <memory>

using namespace tolvana::ui;

namespace {

// Makes a registered object under a new name from `base`.
std::unique_ptr<QObject> named(const QString &base)
{
    auto object = std::make_unique<QObject>();
    object->setObjectName(uniqueComponentName(base));
    // Registering comes after naming, and it is what makes the name count as taken for the next
    // call.
    registerComponent(object.get());
    return object;
}

TEST(WindowRegistry, NamesAreNumberedWhileTakenAndFreeAgainOnceTheObjectGoes)
{
    auto first = named(QStringLiteral("DEBaseForm"));
    auto second = named(QStringLiteral("DEBaseForm"));
    auto third = named(QStringLiteral("DEBaseForm"));
    EXPECT_EQ(first->objectName(), QStringLiteral("DEBaseForm"));
    EXPECT_EQ(second->objectName(), QStringLiteral("DEBaseForm_1"));
    EXPECT_EQ(third->objectName(), QStringLiteral("DEBaseForm_2"));

    // With the bare name and _2 still in use, the gap at _1 is filled before _3 is tried.
    second.reset();
    EXPECT_EQ(uniqueComponentName(QStringLiteral("DEBaseForm")), QStringLiteral("DEBaseForm_1"));
    first.reset();
    EXPECT_EQ(uniqueComponentName(QStringLiteral("DEBaseForm")), QStringLiteral("DEBaseForm"));
    // Names compare ignoring case, as component names always did.
    EXPECT_EQ(uniqueComponentName(QStringLiteral("debaseform_2")),
              QStringLiteral("debaseform_2_1"));

    // A name not registered reserves nothing; a registered object renamed frees its old name.
    QObject unregistered;
    unregistered.setObjectName(QStringLiteral("DEPersonas"));
    EXPECT_EQ(uniqueComponentName(QStringLiteral("DEPersonas")), QStringLiteral("DEPersonas"));
    // The lookup must read the name the object has now, not one remembered from its registration,
    // or _2 would still count as taken.
    third->setObjectName(QStringLiteral("DESocios"));
    EXPECT_EQ(uniqueComponentName(QStringLiteral("DEBaseForm_2")), QStringLiteral("DEBaseForm_2"));
    // An empty base stays empty and gets no number.
    EXPECT_EQ(uniqueComponentName(QString()), QString());
}

TEST(WindowRegistry, WindowsOfAClassInTheOrderTheyWereMade)
{
    QMainWindow personas, socios;
    QDialog dialog;
    QMainWindow inside;
    QFrame topFrame;
    auto *embedded = new QFrame(&topFrame); // not a window of its own
    QMainWindow unknown;
    registerComponent(&personas);
    // Owning an object also gives it its place in the order, without registerComponent. This one
    // is on the stack, so its ownership has to end with its destructor.
    ownForApplication(&socios);
    registerComponent(&dialog);
    registerComponent(embedded);
    registerComponent(&inside);
    registerComponent(&topFrame);
    socios.show(); // shown or hidden alike

    // The unregistered window comes after the registered ones, so the first three entries are
    // compared on their own.
    EXPECT_EQ(windowsInheriting("QMainWindow").mid(0, 3),
              (QList<QWidget *>{&personas, &socios, &inside}));
    EXPECT_TRUE(windowsInheriting("QMainWindow").contains(&unknown));
    EXPECT_EQ(windowsInheriting("QFrame"), QList<QWidget *>{&topFrame});
    EXPECT_EQ(windowsInheriting("QDialog"), QList<QWidget *>{&dialog});
    EXPECT_TRUE(windowsInheriting("TDEBaseForm").isEmpty());
}

// An object that logs its destruction, and may free another or own a new one as it goes.
class Logged : public QObject
{
public:
    Logged(const char *name, QStringList &log, QObject *parent = nullptr)
        : QObject(parent), m_log(log)
    {
        setObjectName(QString::fromUtf8(name));
    }
    ~Logged() override
    {
        m_log << objectName();
        // The QPointer turns null if its object has already gone, so this never deletes twice.
        delete alsoFrees.data();
        if (ownsOnTheWay)
            ownForApplication(ownsOnTheWay);
    }

    QPointer<QObject> alsoFrees;
    QObject *ownsOnTheWay = nullptr;

private:
    QStringList &m_log;
};

TEST(WindowRegistry, ApplicationObjectsAreFreedInReverseOrderOnce)
{
    QStringList log;
    auto *broker = new Logged("broker", log);
    auto *entity = new Logged("entity", log);
    auto *window = new Logged("window", log);
    auto *childWindow = new Logged("childWindow", log, window); // its parent would free it
    auto *report = new Logged("report", log);
    auto *gone = new Logged("gone", log);
    for (QObject *object : {static_cast<QObject *>(broker), static_cast<QObject *>(entity),
                            static_cast<QObject *>(window), static_cast<QObject *>(childWindow),
                            static_cast<QObject *>(gone), static_cast<QObject *>(report)}) {
        ownForApplication(object);
    }
    ownForApplication(entity); // once only
    delete gone;
    report->alsoFrees = entity;
    window->ownsOnTheWay = new Logged("late", log);

    // Going backwards, report frees entity as it dies, childWindow goes before its parent, and
    // window hands over late, which is then freed ahead of broker. Objects already gone are passed
    // over.
    freeApplicationObjects();
    EXPECT_EQ(log,
              (QStringList{"gone", "report", "entity", "childWindow", "window", "late", "broker"}));
    freeApplicationObjects(); // nothing left
    EXPECT_EQ(log.size(), 7);
}

} // namespace
