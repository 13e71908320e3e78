/*
 * Tests how a module's extension brings its entity classes into the host program and takes them
 * out again. The classes are declared here; attaching registers them in the module's own brokers
 * and offers them to the host's, where the higher version of a name wins, and the menu entries
 * follow from that result. The brokers in use are a process-wide setting, so the fixture installs
 * and restores them around each step. A second group loads real module files and calls their
 * exported functions by name.
 */
#include "entity/EntityBroker.h"
#include "modkit/BrokerSet.h"
#include "modkit/ZerboExtension.h"
#include "platform/sys/Error.h"
#include "platform/ui/Application.h"
#include "visual/ValidatedDataEntity.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <memory>
#include <sys/stat.h>

namespace {

// Clase() is the name under which brokers hold a class, so two C++ types with the same text
// compete for one place. The ampersand is added only when the caller asks for it, which is why
// menu captions read "&KitA".
#define KIT_ENTITY(Name, Base, ClaseText)                                                          \
    class Name : public Base                                                                       \
    {                                                                                              \
        Q_OBJECT                                                                                   \
        TOLVANA_ENTITY(Name)                                                                       \
    public:                                                                                        \
        using Base::Base;                                                                          \
        static QString Clase() { return QStringLiteral(ClaseText); }                               \
        static QString Nombre(bool IncluirAcc)                                                     \
        {                                                                                          \
            return (IncluirAcc ? QStringLiteral("&") : QString()) + Clase();                       \
        }                                                                                          \
        static bool Abstracta() { return false; }                                                  \
    };

KIT_ENTITY(TKitA, TValidatedDataEntity, "KitA")
KIT_ENTITY(TKitB, TValidatedDataEntity, "KitB")
KIT_ENTITY(TKitPlano, TDataEntity, "KitPlano")

// The same name in another module: a newer version, and a copy of the same version.
class TKitAMas : public TKitA
{
    Q_OBJECT
    TOLVANA_ENTITY(TKitAMas)
public:
    using TKitA::TKitA;
    // Clase() is inherited, so this class competes for "KitA". In tenths, as the tests print
    // versions, it is 11 against the 10 of TKitA.
    static double Version() { return TKitA::Version() + 0.1; }
};
class TKitACopia : public TKitA
{
    Q_OBJECT
    TOLVANA_ENTITY(TKitACopia)
public:
    using TKitA::TKitA;
};
// Needs a parent: never a menu entry.
class TKitHijo : public TKitB
{
    Q_OBJECT
    TOLVANA_ENTITY(TKitHijo)
public:
    using TKitB::TKitB;
    static QString Clase() { return QStringLiteral("KitHijo"); }
    // One valid parent is enough to keep a class out of the menu; indexes other than 0 give an
    // empty name.
    static int ValidParentCount() { return 1; }
    static QString ValidParent(int Index) { return Index == 0 ? "KitA" : ""; }
};

TOLVANA_ENTITY_CLASS(TKitA)
TOLVANA_ENTITY_CLASS(TKitB)
TOLVANA_ENTITY_CLASS(TKitPlano)
TOLVANA_ENTITY_CLASS(TKitAMas)
TOLVANA_ENTITY_CLASS(TKitACopia)
TOLVANA_ENTITY_CLASS(TKitHijo)

class Extension : public TZerboExtension
{
public:
    // Set before attaching and left alone until detach, since the same list is used to register
    // and to unregister. The pointers are not owned.
    QList<const TDataEntityClass *> classes;
    bool failToRegister = false;
    QList<bool> registerCalls;

    void RegisterClasses(bool Register) override
    {
        // Recorded before the possible throw, so a failed registration still shows up as one call
        // with true.
        registerCalls << Register;
        if (failToRegister)
            throw tolvana::sys::Error("no");
        // EntityBroker() is asked at the time of the call, so the classes go to whichever broker
        // is installed then. The module's set must therefore be in place before this runs.
        for (const TDataEntityClass *c : classes) {
            if (Register)
                EntityBroker()->addClass(*c);
            else
                EntityBroker()->removeClass(*c);
        }
    }
};

// A host broker and a fresh set for one module, the host's the globals as between modules.
class ModuleKitTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The current broker is remembered because it is global to the process and later tests
        // rely on it.
        previous = CurrentEntityBroker();
        SetEntityBroker(&host);
        fresh = newBrokerSet();
    }
    void TearDown() override
    {
        // This flag is global too; left set, it would make later detaches skip their work.
        tolvana::ui::Application::setBeingDestroyed(false);
        // The old broker goes back before the set is freed, because a detach may have left the
        // set's broker as the current one.
        SetEntityBroker(previous);
        freeBrokerSet(fresh);
    }
    // Attaches the extension as the loader does: the fresh set installed first.
    void attach(Extension &extension)
    {
        // The host's brokers are put back on both ways out, so a failed attach does not leave the
        // module's set installed. The exception still reaches the test.
        installBrokers(fresh);
        try {
            extension.attach(&host, nullptr, nullptr, nullptr, nullptr);
        } catch (...) {
            installBrokers({&host, nullptr, nullptr});
            throw;
        }
        installBrokers({&host, nullptr, nullptr});
    }
    // Gives each class as name and version in tenths, such as "KitA/11", so one comparison shows
    // both which names the host holds and which version won.
    QStringList hostClasses() const
    {
        QStringList names;
        for (int i = 0; i < host.ClassCount(); ++i)
            names << host.GetClass(i)->Clase() + "/" +
                         QString::number(
                             TDataEntityClass::versionTenths(host.GetClass(i)->Version()));
        return names;
    }

    TEntityBroker host;
    TEntityBroker *previous = nullptr;
    BrokerSet fresh;
};

TEST_F(ModuleKitTest, MenuRule)
{
    // Each case says what the host holds before the module comes and which entries the module then
    // gets. KitHijo, which needs a parent, is listed between two others in the first case, so the
    // entries also have to close up without a gap.
    struct Case
    {
        const char *name;
        QList<const TDataEntityClass *> hostHolds; // another module's classes, there first
        QList<const TDataEntityClass *> module;
        QStringList entries; // caption/category of each entry
    };
    const Case cases[] = {
        {"alone",
         {},
         {&TKitA::classRef(), &TKitHijo::classRef(), &TKitB::classRef()},
         {"&KitA/KitA", "&KitB/KitB"}},
        {"a higher version elsewhere takes the name",
         {&TKitAMas::classRef()},
         {&TKitA::classRef(), &TKitB::classRef()},
         {"&KitB/KitB"}},
        {"the same version elsewhere still counts",
         {&TKitACopia::classRef()},
         {&TKitA::classRef(), &TKitB::classRef()},
         {"&KitA/KitA", "&KitB/KitB"}},
        {"a class that is no validated entity counts",
         {},
         {&TKitPlano::classRef()},
         {"&KitPlano/KitPlano"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // These go in before the attach, since the contest over a name is what the case is about.
        for (const TDataEntityClass *h : c.hostHolds)
            host.addClass(*h);
        Extension extension;
        extension.classes = c.module;
        attach(extension);
        QStringList entries;
        for (int i = 0; i < extension.MenuCount(); ++i) {
            QAction action;
            extension.SetMenuAction(i, &action);
            entries << action.text() + "/" + action.property("Category").toString();
        }
        EXPECT_EQ(entries, c.entries);
        // Beyond the last entry the action is left as it was.
        QAction untouched("igual");
        // MenuCount() is one past the last valid index, so this is the nearest index out of range.
        extension.SetMenuAction(extension.MenuCount(), &untouched);
        EXPECT_EQ(untouched.text(), "igual");
        EXPECT_FALSE(untouched.property("Category").isValid());
        extension.detach();
        // Detach leaves the module's brokers installed. The host's must be back before the set is
        // freed, or the current broker would point to freed memory.
        installBrokers({&host, nullptr, nullptr});
        for (const TDataEntityClass *h : c.hostHolds)
            host.removeClass(*h);
        freeBrokerSet(fresh);
        // A new set for the next case, also because TearDown frees whatever fresh holds.
        fresh = newBrokerSet();
    }
}

TEST_F(ModuleKitTest, AttachMovesTheClassesAndDetachTakesThemBack)
{
    // The host holds KitA at 11 before the module offers its own at 10, so one name is lost and
    // the other, KitB, is won.
    host.addClass(TKitAMas::classRef());
    Extension extension;
    extension.classes = {&TKitA::classRef(), &TKitB::classRef()};
    attach(extension);
    // The module's brokers keep all its classes; the host's keep the winners.
    EXPECT_EQ(extension.localBrokers().entity, fresh.entity);
    // Losing the name in the host does not take the class from the module's own broker, which
    // still counts both.
    EXPECT_EQ(fresh.entity->ClassCount(), 2);
    EXPECT_EQ(hostClasses(), (QStringList{"KitA/11", "KitB/10"}));

    extension.detach();
    // A name another module holds at a higher version stays; the module's own go. The module's
    // brokers are the globals until the host puts its own back.
    EXPECT_EQ(hostClasses(), QStringList{"KitA/11"});
    EXPECT_EQ(CurrentEntityBroker(), fresh.entity);
    // One registration and one removal; the removal ran against the module's broker, which is why
    // its count below is 0.
    EXPECT_EQ(extension.registerCalls, (QList<bool>{true, false}));
    EXPECT_EQ(fresh.entity->ClassCount(), 0);
}

TEST_F(ModuleKitTest, DetachWhileTheProgramIsBeingDestroyedRemovesNothing)
{
    Extension extension;
    extension.classes = {&TKitA::classRef()};
    attach(extension);
    // Set after the attach, so the classes are in the host when detach is called. Detach still
    // installs the module's brokers but makes no call to unregister.
    tolvana::ui::Application::setBeingDestroyed(true);
    extension.detach();
    EXPECT_EQ(hostClasses(), QStringList{"KitA/10"});
    EXPECT_EQ(CurrentEntityBroker(), fresh.entity);
    EXPECT_EQ(extension.registerCalls, QList<bool>{true});
}

TEST_F(ModuleKitTest, AModuleWhoseAttachFailedGivesNothingBackOnDetach)
{
    Extension extension;
    extension.failToRegister = true;
    // The failure arises in RegisterClasses and has to pass through attach unchanged. By then the
    // fixture has already put the host's brokers back.
    EXPECT_THROW(attach(extension), tolvana::sys::Error);
    extension.detach();
    // Its empty broker fields never become the globals, and its classes are not unregistered.
    EXPECT_EQ(CurrentEntityBroker(), &host);
    EXPECT_EQ(extension.registerCalls, QList<bool>{true});
    EXPECT_EQ(extension.MenuCount(), 0);
}

TEST_F(ModuleKitTest, TheModuleNameOfAFileWithoutRecordIsTheProgramsFileName)
{
    Extension extension;
    // The starting value shows that the name is replaced and not merely left alone. The extension
    // lives in the test program itself here, so that program's file name is the answer.
    QString name = "previo";
    extension.ModuleName(name);
    EXPECT_EQ(name, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
}

// The exports of a module file, loaded from a copy of its own.
class ModuleExports : public ::testing::Test
{
protected:
    // Each file is loaded from a copy in a temporary folder. RTLD_NOW makes an unresolved symbol
    // fail here and not at a later call, and RTLD_LOCAL keeps one module's symbols from serving
    // another, which matters because the modules export the same names. A failed load is reported
    // and gives null.
    void *load(const QString &name)
    {
        const QString copy = dir.path() + "/" + name + ".qpk";
        EXPECT_TRUE(
            QFile::copy(QStringLiteral(TOLVANA_SHELL_FIXTURES) + "/" + name + ".qpk", copy));
        void *handle = dlopen(QFile::encodeName(copy).constData(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_TRUE(handle) << dlerror();
        return handle;
    }
    // The type is not checked by anything: F must match the exported function's real signature. An
    // unknown name gives null, and calling that would crash.
    template <typename F> F resolve(void *handle, const char *name)
    {
        return reinterpret_cast<F>(dlsym(handle, name));
    }
    QTemporaryDir dir;
};

TEST_F(ModuleExports, ModuleNameFromTheModulesOwnRecord)
{
    struct Case
    {
        const char *file;
        QString name;
    };
    // The three files cover a record with a product name, one without, where the file name takes
    // its place, and a module with no extension, which clears the name.
    for (const Case &c : {Case{"fxalfa", "Alfa 1.0"}, Case{"fxsinnombre", "fxsinnombre.qpk"},
                          Case{"fxsinext", ""}}) {
        void *handle = load(c.file);
        auto moduleName = resolve<void (*)(QString *)>(handle, "ModuleName");
        ASSERT_TRUE(moduleName);
        QString name = "previo";
        moduleName(&name);
        EXPECT_EQ(name, c.name) << c.file;
    }
}

TEST_F(ModuleExports, WithoutAnExtensionTheExportsAnswerNothing)
{
    void *handle = load("fxsinext");
    EXPECT_EQ(resolve<int (*)()>(handle, "MenuCount")(), 0);
    EXPECT_FALSE(resolve<bool (*)()>(handle, "HasConfigForm")());
    QString path = "previo";
    const QString category = "raiz";
    // The path starts as "previo", so an empty result means that the export wrote to it.
    resolve<void (*)(const QString *, QString *)>(handle, "MenuPath")(&category, &path);
    EXPECT_EQ(path, "");
    QString error;
    // The failure comes back as false with a text in the last argument. The null brokers do no
    // harm, as the answer is given for want of an extension.
    EXPECT_FALSE((resolve<bool (*)(TEntityBroker *, void *, void *, void *, void *, QString *)>(
        handle, "Attach")(nullptr, nullptr, nullptr, nullptr, nullptr, &error)));
    EXPECT_EQ(error, "No se ha construido un descendiente de ZerboExtension");
    // A module exports the protocol and its record, nothing of the kit's own.
    EXPECT_FALSE(dlsym(handle, "_Z15zerboExtensionv"));
    // Both names are in mangled form, as C++ functions without arguments. dlsym also searches the
    // libraries a module depends on, so null means that none of those offers them either.
    EXPECT_FALSE(dlsym(handle, "_Z13currentBrokersv"));
}

} // namespace

#include "ModuleKitTest.moc"
