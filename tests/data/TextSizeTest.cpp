// A text put into a field shorter than itself is cut to the field's size: stored, calculated and
// looked-up fields alike, accented letters counted one each as they are stored.
#include "platform/data/DataError.h"
#include "platform/data/MemoryDataset.h"
#include "platform/data/Query.h"
#include "platform/text/Cp1252.h"
#include "tests/support/DatabaseFixture.h"

using namespace tolvana;
using namespace tolvana::data;
using db::FieldType;

namespace {

// Checks the cut first on the bare function and then through fields. The second test gives
// calculated, looked-up and in-memory fields of size 60 texts of 82 and 120 characters, and
// expects the first 60 back. It also marks the limit of the rule: a query column that comes
// straight from a table refuses the longer text with an error instead of cutting it. Fields,
// lookup and calculation are all set up before the query opens.
TEST(TextSize, CutToLengthCountsStoredCharacters)
{
    struct Case
    {
        const char *what;
        QString text;
        qsizetype length;
        QString expected;
    };
    // Length counts characters, not UTF-8 bytes, in which each of these accented letters takes
    // two. The last text has four UTF-16 units, and a cut at 3 would leave half a surrogate pair,
    // so the whole pair goes and "ab" remains. Zero means no limit.
    const Case cases[] = {
        {"shorter stays", "Peña", 10, "Peña"},
        {"exactly the size stays", "Ñandú", 5, "Ñandú"},
        {"accented letters count one each", "ÁÉÍÓÚüñ€", 4, "ÁÉÍÓ"},
        {"no size leaves it whole", "Ñandú", 0, "Ñandú"},
        {"a pair beyond the basic plane is never split",
         QString("ab") + QChar(0xD83D) + QChar(0xDE00), 3, "ab"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(text::cutToLength(c.text, c.length), c.expected);
    }
}

// Adds nothing to the fixture, but GoogleTest does not let TEST and TEST_F share a suite name, so
// the database test needs its own.
class TextSizeDbTest : public test::DatabaseFixture
{
};

// Each kind of field takes a text longer than itself without complaint and keeps its first
// characters; a text that fits is kept whole.
TEST_F(TextSizeDbTest, EveryKindOfFieldCutsALongerText)
{
    // 40 + 2 + 40 = 82 characters; cut to 60 it keeps the 40 Ñ, the comma and blank, and 18 á.
    const QString largo = QString(40, QChar(u'Ñ')) + ", " + QString(40, QChar(u'á'));
    exec("CREATE TABLE SOCIO (ID INTEGER NOT NULL PRIMARY KEY, APELLIDO VARCHAR(40), "
         "NOMBRE VARCHAR(40))");
    transaction().commitRetaining();
    exec("INSERT INTO SOCIO VALUES (1, '" + QString(40, QChar(u'Ñ')) + "', '" +
         QString(40, QChar(u'á')) + "')");
    exec("INSERT INTO SOCIO VALUES (2, 'Paz', 'Eva')");
    transaction().commitRetaining();

    // The source of the lookup. Its NOMBRE has room for 120, so the long text is held whole here
    // and any cut happens in the field that looks it up. Declared before the query, it also
    // outlives it.
    MemoryDataset planes;
    planes.addField("ID", FieldType::Integer);
    planes.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 120);
    planes.createDataset();
    for (const auto &[id, nombre] : {std::pair{1, largo}, std::pair{2, QString("Anual")}}) {
        planes.append();
        planes.fieldByName("ID")->setValue(id);
        planes.fieldByName("NOMBRE")->setValue(nombre);
        planes.post();
    }

    Query q;
    q.setDatabase(&database(), &transaction());
    q.setSqlText("SELECT ID, APELLIDO, NOMBRE, CAST(NULL AS VARCHAR(60)) AS UNIDO FROM SOCIO "
                 "ORDER BY ID");
    q.addField("ID", FieldType::Integer);
    q.addField("APELLIDO", FieldType::VarChar, FieldKind::Data, 40);
    q.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 40);
    q.addField("UNIDO", FieldType::VarChar, FieldKind::Data, 60);
    // Finds the row of planes whose ID equals the query's ID and shows that row's NOMBRE, so
    // member 1 gets the long text and member 2 gets "Anual".
    Field *plan = q.addField("PLAN", FieldType::VarChar, FieldKind::Lookup, 60);
    plan->setLookupDataset(&planes);
    plan->setKeyFields("ID");
    plan->setLookupKeyFields("ID");
    plan->setLookupResultField("NOMBRE");
    q.addField("COMPLETO", FieldType::VarChar, FieldKind::Calculated, 60);
    // Both parts fit their own columns; only the joined text, 82 characters for the first row,
    // exceeds the field's 60.
    q.onCalcFields = [](Dataset &ds) {
        ds.fieldByName("COMPLETO")
            ->setValue(ds.fieldByName("APELLIDO")->asString() + ", " +
                       ds.fieldByName("NOMBRE")->asString());
    };
    ASSERT_NO_THROW(q.open());
    // A column read from an expression takes the cut text, as a description written into a
    // lookup query does; a table's column refuses a text longer than itself, and keeps its own.
    q.edit();
    EXPECT_NO_THROW(q.fieldByName("UNIDO")->setValue(largo));
    EXPECT_EQ(q.fieldByName("UNIDO")->asString(), largo.left(60));
    EXPECT_THROW(q.fieldByName("APELLIDO")->setValue(largo), DataError);
    // The refused assignment must leave the earlier value in place.
    EXPECT_EQ(q.fieldByName("APELLIDO")->asString(), QString(40, QChar(u'Ñ')));
    // Drops the edit, so the cases below see the first row as it was read.
    q.cancel();

    MemoryDataset lista;
    lista.addField("NOMBRE", FieldType::VarChar, FieldKind::Data, 60);
    lista.addField("CORREO", FieldType::VarChar, FieldKind::Data, 60);
    lista.createDataset();
    // 108 + 12 = 120 characters, twice the size of the field that takes it.
    const QString correo = QString(108, QChar(u'ü')) + "@example.com";
    ASSERT_NO_THROW({
        lista.append();
        lista.fieldByName("NOMBRE")->setValue(largo);
        lista.fieldByName("CORREO")->setValue(correo);
        lista.post();
        lista.append();
        lista.fieldByName("NOMBRE")->setValue("Paz, Eva");
        lista.fieldByName("CORREO")->setValue("eva@example.com");
        lista.post();
    });

    struct Case
    {
        const char *what;
        // A reference, so one table of cases can cover both the query and the in-memory list.
        Dataset &ds;
        int row;
        const char *field;
        QString expected;
    };
    const Case cases[] = {
        {"a calculated field", q, 0, "COMPLETO", largo.left(60)},
        {"a looked-up field", q, 0, "PLAN", largo.left(60)},
        {"a stored field", lista, 0, "NOMBRE", largo.left(60)},
        {"a stored field from a longer column", lista, 0, "CORREO", correo.left(60)},
        {"a calculated field that fits", q, 1, "COMPLETO", "Paz, Eva"},
        {"a looked-up field that fits", q, 1, "PLAN", "Anual"},
        {"a stored field that fits", lista, 1, "CORREO", "eva@example.com"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.ds.first();
        // The row is an offset from the first record: 0 stays there, 1 moves to the second.
        c.ds.moveBy(c.row);
        EXPECT_EQ(c.ds.fieldByName(c.field)->asString(), c.expected);
    }
}

} // namespace
