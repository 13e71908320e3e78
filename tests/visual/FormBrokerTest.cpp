/*
 * Exercises the registry of window classes and the windows made from it. The first two tests need
 * no window: one adds and removes descriptors, the other picks shortcut keys from a name. The
 * others run on the database fixture, whose form broker makes windows and passes them its
 * settings; a window that is then given an entity makes child windows, with an action to open
 * each. A spy window records the calls it gets and a spy store keeps preferences in memory, so
 * that order and effect can be compared.
 */
#include "visual/window/FormBroker.h"

#include "entity/DataEntity.h"
#include "entity/EntityTypes.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionList.h"
#include "platform/ui/ImageList.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/FormFixture.h"
#include "visual/window/ChildFormData.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QKeySequence>
#include <QMenuBar>
#include <QTest>
#include <QWindow>

using namespace tolvana;

namespace {

// A window class as the registry sees it: a name and a version.
class Descriptor : public TDEFormClass
{
public:
    Descriptor(const char *name, double version) : m_name(name), m_version(version) {}
    QString ClaseEntidad() const override { return m_name; }
    double Version() const override { return m_version; }
    // The registry test never asks for a window, only for addresses, so there is nothing to
    // create.
    TDEBaseForm *Create() const override { return nullptr; }

private:
    QString m_name;
    double m_version;
};

TEST(FormRegistryTest, AHigherVersionReplacesInPlaceAndRemovalGoesByNameAndVersion)
{
    // The registry hands back the addresses of these objects, so they are declared before it and
    // outlive it. The two descriptors of version 1.0 are equal in content and can be told apart
    // only by address, which is how the test sees that the first one stayed.
    const Descriptor persona10a("Persona", 1.0), persona10b("Persona", 1.0),
        persona11("Persona", 1.1), cuenta("MovimientoCuenta", 1.0), persona12("Persona", 1.2);
    TDEFormBroker broker;
    struct Step
    {
        const char *what;
        std::function<void()> run;
        // The whole registry after the step, in order, so an entry that moved fails as much as one
        // that is missing.
        QList<const TDEFormClass *> registered;
    };
    // The steps share one broker and build on each other, so their order matters: 1.1 replaces 1.0
    // at position 0 and does not go to the end behind the other name.
    const QList<Step> steps = {
        {"first 1.0", [&] { broker.addClass(persona10a); }, {&persona10a}},
        {"another name", [&] { broker.addClass(cuenta); }, {&persona10a, &cuenta}},
        {"an equal version keeps the first",
         [&] { broker.addClass(persona10b); },
         {&persona10a, &cuenta}},
        {"1.1 takes its place", [&] { broker.addClass(persona11); }, {&persona11, &cuenta}},
        {"1.0 after 1.1 changes nothing",
         [&] { broker.addClass(persona10a); },
         {&persona11, &cuenta}},
        {"removing another version leaves it",
         [&] { broker.removeClass(persona12); },
         {&persona11, &cuenta}},
        {"removing through another class of the same version",
         [&] {
             // A separate object, alive only during this call, with the same name and an equal
             // version: removal has to match by value, not by address.
             const Descriptor other("Persona", 1.0 + 0.1);
             broker.removeClass(other);
         },
         {&cuenta}},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        s.run();
        QList<const TDEFormClass *> now;
        for (int i = 0; i < broker.ClassCount(); ++i)
            now << broker.GetClass(i);
        EXPECT_EQ(now, s.registered);
    }
    // An index just outside either end gives null.
    EXPECT_EQ(broker.GetClass(-1), nullptr);
    EXPECT_EQ(broker.GetClass(broker.ClassCount()), nullptr);
}

TEST(ChildShortcutTest, LettersOfTheNameWithAltThenWithAltShift)
{
    auto alt = [](Qt::Key k) { return QKeyCombination(Qt::AltModifier, k); };
    auto altShift = [](Qt::Key k) {
        return QKeyCombination(Qt::AltModifier | Qt::ShiftModifier, k);
    };
    auto text = [](QKeyCombination k) { return TChildFormData::shortcutText(k); };
    struct Case
    {
        const char *name;
        // The keys in use, written as shortcutText writes them, because that is the form
        // allocateShortcut compares.
        QStringList taken;
        QKeyCombination expected;
    };
    // Candidates are tried letter by letter, first with Alt, then again from the first letter with
    // Alt+Shift. For "Abc" with its three Alt keys taken, the fourth try, Alt+Shift+A, is free.
    // Lower-case letters count as their capitals: the "e" of "Persona" gives Alt+E.
    const QList<Case> cases = {
        {"Persona", {}, alt(Qt::Key_P)},
        {"Persona", {text(alt(Qt::Key_P))}, alt(Qt::Key_E)},
        {"Abc",
         {text(alt(Qt::Key_A)), text(alt(Qt::Key_B)), text(alt(Qt::Key_C))},
         altShift(Qt::Key_A)},
        // Every candidate taken: the last one tried, shared.
        {"Abc",
         {text(alt(Qt::Key_A)), text(alt(Qt::Key_B)), text(alt(Qt::Key_C)),
          text(altShift(Qt::Key_A)), text(altShift(Qt::Key_B)), text(altShift(Qt::Key_C))},
         altShift(Qt::Key_C)},
        // Letters beyond ASCII are keys of their own, upper-cased as the locale does.
        {"ñandú", {}, alt(Qt::Key_Ntilde)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.name) + " " + c.taken.join(' ').toStdString());
        // The conversion comes first because "ñ" takes two bytes in UTF-8 and must reach the
        // function as one letter.
        EXPECT_EQ(TChildFormData::allocateShortcut(QString::fromUtf8(c.name), c.taken), c.expected);
    }
}

// The preference store of a test.
class SpyStore : public IPrefStore
{
public:
    bool Save(const QString &Section, const QString &Key, const QString &Value) override
    {
        values[Section + "/" + Key] = Value;
        return true;
    }
    bool Load(const QString &Section, const QString &Key, QString &Value) override
    {
        // A missing key leaves Value untouched and returns false, so a caller can keep the default
        // it put there.
        if (!values.contains(Section + "/" + Key))
            return false;
        Value = values[Section + "/" + Key];
        return true;
    }
    QMap<QString, QString> values;
};

// A module's window of its own class, telling the order in which it is set up.
class TSpyForm : public TDEBaseForm
{
    Q_OBJECT
public:
    // This static name is the one the tests pass to getForm. The virtual method that differs from
    // it only in its first letter answers for a window already made.
    static QString ClaseEntidad() { return "Espia"; }
    static double Version() { return 1.1; }
    QString claseEntidad() const override { return ClaseEntidad(); }
    void LoadPrefs() override
    {
        // Recorded before the base class runs, so the list shows the start of the load ahead of
        // what follows from it.
        calls << "LoadPrefs";
        // The flag is up only while the base class loads, so bar changes made by stored
        // preferences are carried out but not recorded.
        inLoad = true;
        TDEBaseForm::LoadPrefs();
        inLoad = false;
    }
    void SavePrefs() override
    {
        calls << "SavePrefs";
        TDEBaseForm::SavePrefs();
    }
    void SetMTBVisible(int Index, bool Value) override
    {
        // What the window's own preferences restore is theirs, not the broker's.
        if (!inLoad)
            calls << QString("SetMTBVisible %1 %2").arg(Index).arg(Value);
        // Runs in both cases: the spy watches the change and does not block it.
        TDEBaseForm::SetMTBVisible(Index, Value);
    }
    QStringList calls;
    bool inLoad = false;
};
// At file scope, so it outlives the brokers it is registered with in the tests.
const TDEFormClassOf<TSpyForm> spyClass;

class FormBrokerTest : public test::FormFixture
{
protected:
    SpyStore store; // outlives the entities that were given it
};

TEST_F(FormBrokerTest, EveryCallMakesANewWindowWithTheSettingsInOrder)
{
    ui::ImageList images;
    forms.addClass(spyClass);
    forms.setImages(&images);
    forms.SetPrefStore(&store);
    forms.SetHighlights(ui::Colour(0x00FFFF));
    forms.SetMVisible(true);
    forms.SetBVisible(true);

    auto *spy = qobject_cast<TSpyForm *>(forms.getForm("Espia", etLookup));
    ASSERT_NE(spy, nullptr);
    EXPECT_EQ(spy->FormType(), etLookup);
    EXPECT_EQ(spy->GetImages(), &images);
    EXPECT_EQ(spy->PrefStore(), &store);
    EXPECT_EQ(spy->HighlightEditFields(), ui::Colour(0x00FFFF));
    // Preferences are loaded first and the three bars set afterwards, so the broker's settings win
    // over stored ones. The last digit is the flag: 1 and 3 were switched on above, while 2 was
    // given no setting and arrives as 0.
    EXPECT_EQ(spy->calls, (QStringList{"LoadPrefs", "SetMTBVisible 1 1", "SetMTBVisible 2 0",
                                       "SetMTBVisible 3 1"}));
    // getForm neither shows the window nor gives it an entity; both are left to the caller.
    EXPECT_FALSE(spy->isVisible());
    EXPECT_EQ(spy->DataEntity(), nullptr);

    // An unregistered name: a plain window in the role asked, another one each time.
    TDEBaseForm *a = forms.getForm("SinVentana", etMain);
    // The windows are not freed here: the fixture's TearDown deletes the top-level windows of this
    // class and its subclasses.
    TDEBaseForm *b = forms.getForm("SinVentana", etMain);
    ASSERT_TRUE(a && b);
    EXPECT_NE(a, b);
    // The exact class name is compared, since a cast would also accept a subclass such as the spy.
    EXPECT_STREQ(a->metaObject()->className(), "TDEBaseForm");
    EXPECT_EQ(a->FormType(), etMain);
    EXPECT_TRUE(a->MenuVisible());
    EXPECT_FALSE(a->ToolbarVisible());
}

TEST_F(FormBrokerTest, SettingsReachTheOpenEntityWindowsOnlyWhenTheyChange)
{
    forms.addClass(spyClass);
    auto *spy = qobject_cast<TSpyForm *>(forms.getForm("Espia", etMain));
    TDEBaseForm *plain = forms.getForm("Prestacion", etMain);
    QWidget other; // not an entity window: left alone
    // Drops what was recorded while the window was being made.
    spy->calls.clear();

    struct Step
    {
        const char *what;
        std::function<void()> change;
        QStringList spyCalls;
        bool menus;
    };
    // The steps are cumulative. Setting a value already in force reaches no window, while a
    // changed menu setting sends the three bars again and then saves. The store is the exception:
    // setting the same one again is not skipped. The first store is loaded and saved; when one is
    // already in place, the windows save before they load.
    const QList<Step> steps = {
        {"the menu as it is", [&] { forms.SetMVisible(false); }, {}, false},
        {"the highlight as it is", [&] { forms.SetHighlights(ui::Colour(0)); }, {}, false},
        {"the menu shown",
         [&] { forms.SetMVisible(true); },
         {"SetMTBVisible 1 1", "SetMTBVisible 2 0", "SetMTBVisible 3 0", "SavePrefs"},
         true},
        {"the buttons as they are", [&] { forms.SetBVisible(false); }, {}, true},
        {"a store", [&] { forms.SetPrefStore(&store); }, {"LoadPrefs", "SavePrefs"}, true},
        {"the same store again",
         [&] { forms.SetPrefStore(&store); },
         {"SavePrefs", "LoadPrefs", "SavePrefs"},
         true},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.what);
        spy->calls.clear();
        s.change();
        EXPECT_EQ(spy->calls, s.spyCalls);
        // The plain window comes from an unregistered name and must follow the settings just as
        // the spy does.
        EXPECT_EQ(plain->MenuVisible(), s.menus);
        EXPECT_EQ(plain->PrefStore(), forms.PrefStore());
    }
    forms.SetHighlights(ui::Colour(0x0000FF));
    EXPECT_EQ(plain->HighlightEditFields(), ui::Colour(0x0000FF));
    EXPECT_EQ(spy->HighlightEditFields(), ui::Colour(0x0000FF));
}

TEST_F(FormBrokerTest, AMainWindowOfARelatedEntityMakesItsChildWindows)
{
    // Set before the window is made, so that the children can be checked for having received the
    // same store.
    forms.SetPrefStore(&store);
    TDataEntity *prestacion = broker->getEntity("Prestacion", etMain);
    ASSERT_NE(prestacion, nullptr);
    TDEBaseForm *window = forms.getForm("Prestacion", etMain);
    // This call creates the child windows and their actions; until then the window has no entity
    // to derive them from.
    window->SetDataEntity(prestacion);

    // Stops here if the count differs, because the loop indexes both entries.
    ASSERT_EQ(window->FormsActions().size(), 2);
    struct Child
    {
        const char *clase;
        QKeySequence key;
    };
    // "Horario" takes Alt+H, "Inscripcion" Alt+I.
    const Child children[] = {{"Horario", QKeySequence(Qt::ALT | Qt::Key_H)},
                              {"Inscripcion", QKeySequence(Qt::ALT | Qt::Key_I)}};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(children[i].clase);
        TChildFormData *entry = window->FormsActions()[i];
        TDEBaseForm *child = entry->Pantalla();
        ASSERT_NE(child, nullptr);
        EXPECT_EQ(child->Clase(), children[i].clase);
        EXPECT_EQ(child->ParentForm(), window);
        EXPECT_EQ(child->PrefStore(), &store);
        EXPECT_FALSE(child->isVisible());
        EXPECT_EQ(window->getChildFormAction(children[i].clase), entry->Accion());
        EXPECT_EQ(entry->Accion()->shortcut(), children[i].key);
        // The tag is the position of the entry in FormsActions.
        EXPECT_EQ(entry->Accion()->tag(), i);
        EXPECT_EQ(entry->Accion()->caption(), child->ShortCaption());
        EXPECT_EQ(entry->Accion()->hint(),
                  "Muestra la pantalla correspondiente a " + child->ShortCaption());
        EXPECT_TRUE(window->ActionList1->actions().contains(entry->Accion()));
        EXPECT_TRUE(window->ShortCuts().contains(TChildFormData::shortcutText(children[i].key[0])));
    }
    EXPECT_EQ(window->getChildFormAction("horario"), nullptr); // the name is compared exactly
    EXPECT_EQ(window->getChildFormAction("Prestacion"), nullptr);

    // The action brings the window up, and again when it is already open.
    ui::Action *show = window->getChildFormAction("Horario");
    TDEBaseForm *horario = window->FormsActions()[0]->Pantalla();
    // The action works out whether it is enabled in update, so that call must come before the
    // check and before execute.
    show->update();
    ASSERT_TRUE(show->isEnabled());
    show->execute();
    EXPECT_TRUE(horario->isVisible());
    show->execute();
    EXPECT_TRUE(horario->isVisible());

    // A window freed with its entry takes nothing else with it.
    QPointer<TDEBaseForm> gone = horario;
    window->SetDataEntity(nullptr);
    EXPECT_TRUE(gone.isNull());
    EXPECT_EQ(window->getChildFormAction("Horario"), nullptr);
}

TEST_F(FormBrokerTest, AChildActionWaitsForAParentRecordThatIsNotBeingEdited)
{
    TDataEntity *prestacion = broker->getEntity("Prestacion", etMain);
    TDEBaseForm *window = forms.getForm("Prestacion", etMain);
    window->SetDataEntity(prestacion);
    ui::Action *show = window->getChildFormAction("Inscripcion");
    ASSERT_NE(show, nullptr);
    // The entity's own query, so a change of its state here is what the window's action sees.
    data::Query *q = prestacion->Query;
    struct Case
    {
        const char *state;
        // enter puts the query into the state under test and leave cancels it, so the next case
        // starts from browsing again.
        std::function<void()> enter, leave;
        bool enabled;
    };
    // The case without records has to come last: it deletes the rows and commits, and its leave
    // restores nothing.
    const QList<Case> cases = {
        {"browsing a record", [] {}, [] {}, true},
        {"editing", [&] { q->edit(); }, [&] { q->cancel(); }, false},
        {"inserting", [&] { q->append(); }, [&] { q->cancel(); }, false},
        {"no records",
         [&] {
             exec("DELETE FROM PRESTACION");
             transaction().commitRetaining();
             // Closing and opening runs the SELECT again; until then the query could still hold
             // the rows it had read.
             q->close();
             q->open();
         },
         [] {}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.state);
        c.enter();
        show->update();
        EXPECT_EQ(show->isEnabled(), c.enabled);
        c.leave();
    }
}

// A child window left open comes back with its window, over it: a window goes on the screen only
// after its show event, so the child waits until its window is there, or the window manager would
// put that window above it.
TEST_F(FormBrokerTest, AChildWindowLeftOpenComesBackOverItsWindow)
{
    forms.SetPrefStore(&store);
    TDEBaseForm *window = forms.getForm("Prestacion", etMain);
    TDataEntity *prestacion = broker->getEntity("Prestacion", etMain);
    // The child windows of a window whose records cannot change are never reopened.
    prestacion->ABMObject->setModifySql({"UPDATE PRESTACION SET NOMBRE = :NOMBRE"});
    window->SetDataEntity(prestacion);
    TDEBaseForm *child = window->FormsActions()[1]->Pantalla();
    ASSERT_EQ(child->Clase(), "Inscripcion");
    // Notes, when the child gets its show event, whether the parent was already on the screen. A
    // later show overwrites the note, so the value read at the end belongs to the reopening and
    // not to the first time.
    struct Watch : QObject
    {
        QWidget *over = nullptr;
        bool overOnScreen = false;
        bool eventFilter(QObject *, QEvent *e) override
        {
            if (e->type() == QEvent::Show)
                overOnScreen = over->windowHandle()->isExposed();
            // False lets the event go on to the child, which would otherwise not handle its own
            // show.
            return false;
        }
    } watch;
    watch.over = window;
    child->installEventFilter(&watch);

    window->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 60000));
    ui::Action *show = window->getChildFormAction("Inscripcion");
    show->update();
    show->execute();
    ASSERT_TRUE(child->isVisible());
    window->close();
    EXPECT_FALSE(child->isVisible());
    // Wait until the parent has really left the screen. If it still counted as exposed from the
    // first time, the watch could report true without the child having waited for anything.
    ASSERT_TRUE(QTest::qWaitFor([&] { return !window->windowHandle()->isExposed(); }, 5000));

    window->show();
    // The child reappears some time after show returns, so this has to run the event loop and
    // cannot check at once.
    ASSERT_TRUE(QTest::qWaitFor([&] { return child->isVisible(); }, 5000));
    EXPECT_TRUE(watch.overOnScreen);
    // Being the active window is the sign that the child ended up in front and not under its
    // parent.
    EXPECT_TRUE(QTest::qWaitFor([&] { return QApplication::activeWindow() == child; }, 5000));
    child->grab().save(test::screenshotPath("visual-child-window-back-over-its-window.png"));
    child->close();
    window->close();
}

} // namespace

#include "FormBrokerTest.moc"
