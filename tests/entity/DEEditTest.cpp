/*
 * Drives two data-bound line edits with simulated key presses and checks, after each, that the
 * shown text, the bound field and the entity's list of invalid fields agree. The fixture fills a
 * small table, opens an entity on it and binds one edit to each required field, so typing shows up
 * in the field and in the list. The window that holds the edits records the keys they leave
 * unhandled, which tells a consumed Esc from one that goes on.
 */
#include "entity/DEEdit.h"

#include "tests/entity/EntityFixture.h"

#include <QTest>
#include <QVBoxLayout>

using namespace tolvana;
using db::FieldType;

namespace {

// Two required fields, a text and a number.
class TEntidadEdicion : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadEdicion)
public:
    explicit TEntidadEdicion(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT NUMERO, NOMBRE, CANTIDAD FROM EDICION"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30)
            ->setDisplayLabel("Nombre");
        Query->addField("CANTIDAD", FieldType::Integer)->setDisplayLabel("Cantidad");
        // Emptying either field while the record is edited puts it on the invalid list. The
        // display label is what the message names, as in "Debe especificar un contenido para
        // Nombre".
        Query->fieldByName("NOMBRE")->setRequired(true);
        Query->fieldByName("CANTIDAD")->setRequired(true);
        ABMObject->setInsertSql({"INSERT INTO EDICION VALUES (:NUMERO, :NOMBRE, :CANTIDAD)"});
        ABMObject->setModifySql({"UPDATE EDICION SET NOMBRE = :NOMBRE, CANTIDAD = :CANTIDAD WHERE "
                                 "NUMERO = :OLD_NUMERO"});
        ABMObject->setDeleteSql({"DELETE FROM EDICION WHERE NUMERO = :OLD_NUMERO"});
    }
    static QString Clase() { return "Edicion"; }
    static bool Abstracta() { return false; }
};

TOLVANA_ENTITY_CLASS(TEntidadEdicion)

// Records the keys that reach the window.
class Window : public QWidget
{
public:
    QList<int> keys;

protected:
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

class DEEditTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE EDICION (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30), "
             "CANTIDAD INTEGER)");
        // Firebird lets statements use a new table only once its creation is committed, so this
        // comes before the inserts.
        transaction().commitRetaining();
        exec("INSERT INTO EDICION VALUES (1, 'Ana', 5)");
        // The required fields are empty in the stored row itself, for the test that only browses
        // over it.
        exec("INSERT INTO EDICION VALUES (2, NULL, NULL)");
        transaction().commitRetaining();
        entity.reset(TEntidadEdicion::classRef().Create(nullptr));
        entity->SetDataBase(&database(), &transaction());
        entity->Open();

        auto *layout = new QVBoxLayout(&window);
        for (auto [edit, name] :
             {std::pair<TDEEdit **, const char *>{&nombre, "NOMBRE"}, {&cantidad, "CANTIDAD"}}) {
            *edit = new TDEEdit(&window);
            (*edit)->setFieldName(name);
            (*edit)->SetDataEntity(entity.get());
            layout->addWidget(*edit);
        }
        window.show();
        window.activateWindow();
        // Keyboard focus needs an active window. When the wait fails, the ASSERT ends SetUp and
        // the test body does not run.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 60000));
    }
    void TearDown() override
    {
        // The edits go before the entity they are bound to. Deleting a child takes it off its
        // parent, so the window does not delete it again.
        delete nombre;
        delete cantidad;
        entity.reset();
        EntityFixture::TearDown();
    }
    data::Field *f(const char *name) { return entity->Query->fieldByName(name); }
    QStringList invalid()
    {
        QStringList names;
        for (const auto &entry : entity->invalids())
            names << entry.second->fieldName();
        return names;
    }

    Window window;
    std::unique_ptr<TDataEntity> entity;
    TDEEdit *nombre = nullptr;
    TDEEdit *cantidad = nullptr;
};

TEST_F(DEEditTest, TheInvalidListFollowsTheTyping)
{
    entity->Query->edit();
    // The steps build on each other: each starts from the text, values and invalid list that the
    // one before left, beginning with 'Ana' and 5.
    struct Step
    {
        TDEEdit *edit;
        const char *typed; // "" clears the edit, "\b" rubs out one character
        const char *text;
        QVariant value;
        QStringList invalid;
    } steps[] = {
        {nombre, "", "", QVariant(), {"NOMBRE"}},
        {cantidad, "", "", QVariant(), {"NOMBRE", "CANTIDAD"}},
        // Kept as typed while in the edit, though the field reads it as 7.
        {cantidad, "07", "07", 7, {"NOMBRE"}},
        {nombre, "B", "B", "B", {}},
        {nombre, "\b", "", QVariant(), {"NOMBRE"}},
        {nombre, "Bea", "Bea", "Bea", {}},
    };
    for (const Step &s : steps) {
        TDEEdit *edit = s.edit;
        SCOPED_TRACE(QString("%1 '%2'").arg(edit->fieldName(), s.typed).toStdString());
        edit->setFocus();
        if (QByteArray(s.typed).isEmpty()) {
            edit->selectAll();
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else if (QByteArray(s.typed) == "\b") {
            QTest::keyClick(edit, Qt::Key_Backspace);
        } else {
            QTest::keyClicks(edit, s.typed);
        }
        EXPECT_EQ(edit->text(), s.text);
        EXPECT_EQ(edit->field()->value(), s.value);
        EXPECT_EQ(invalid(), s.invalid);
    }
    // Delete empties the edit as Backspace did. CANTIDAD holds 7 by now, so the only entry, at 0,
    // is NOMBRE's.
    nombre->selectAll();
    QTest::keyClick(nombre, Qt::Key_Delete);
    EXPECT_EQ(entity->invalids().value(0).first, "Debe especificar un contenido para Nombre");
}

TEST_F(DEEditTest, EscPutsBackTheValueFromBeforeTheTypingThenGoesOn)
{
    entity->Query->edit();
    nombre->setFocus();
    nombre->selectAll();
    QTest::keyClick(nombre, Qt::Key_Backspace);
    QTest::keyClicks(nombre, "Zoe");
    ASSERT_EQ(f("NOMBRE")->asString(), "Zoe");

    // The first Esc goes back past all the typing, to 'Ana' and not to the emptied text, and the
    // edit keeps the key to itself. With nothing left to undo, the second one passes up to the
    // window.
    QTest::keyClick(nombre, Qt::Key_Escape);
    EXPECT_EQ(f("NOMBRE")->asString(), "Ana");
    EXPECT_EQ(nombre->text(), "Ana");
    EXPECT_TRUE(invalid().isEmpty());
    EXPECT_TRUE(window.keys.isEmpty());

    QTest::keyClick(nombre, Qt::Key_Escape);
    EXPECT_EQ(window.keys, QList<int>{Qt::Key_Escape});
}

TEST_F(DEEditTest, RowsShownWhileBrowsingAddNothing)
{
    entity->Query->setCurrentRow(1); // both required fields empty
    entity->Query->setCurrentRow(0);
    entity->Query->setCurrentRow(1);
    EXPECT_TRUE(invalid().isEmpty());
}

TEST_F(DEEditTest, TheFocusedEditTakesTheTooltipColour)
{
    // Puts the focus elsewhere first, so the colour read from nombre is its unfocused one.
    cantidad->setFocus();
    const QColor normal = nombre->palette().color(QPalette::Base);
    const QColor tooltip = nombre->palette().color(QPalette::ToolTipBase);
    // With equal colours the checks below could not tell a focused edit from the other.
    ASSERT_NE(normal, tooltip);
    nombre->setFocus();
    EXPECT_EQ(nombre->palette().color(QPalette::Base), tooltip);
    cantidad->setFocus();
    EXPECT_EQ(nombre->palette().color(QPalette::Base), normal);
    EXPECT_EQ(cantidad->palette().color(QPalette::Base), tooltip);
}

} // namespace

#include "DEEditTest.moc"
