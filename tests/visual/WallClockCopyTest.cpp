// An entity's in-memory copy holds, shows, filters and edits a timestamp's reading: a reading the
// zone running the program skips must not turn empty (or move) on its way through the copy.
#include "platform/data/MemoryDataset.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WallClockReadings.h"
#include "visual/InMemoryDataEntity.h"

using namespace tolvana;
using db::FieldType;
using test::Reading;

namespace {

class TEntidadVisitaMem : public TInMemoryDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadVisitaMem)
public:
    explicit TEntidadVisitaMem(QObject *owner = nullptr) : TInMemoryDataEntity(owner)
    {
        Query->setSql({"SELECT numero,nota,llegada FROM VisitaMem"});
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer);
        Query->addField("NOTA", FieldType::VarChar, data::FieldKind::Data, 20);
        Query->addField("LLEGADA", FieldType::Timestamp);
    }
    static QString Clase() { return "VisitaMem"; }
    static bool Abstracta() { return false; }
};
TOLVANA_ENTITY_CLASS(TEntidadVisitaMem)

const std::vector<Reading> &readings()
{
    return test::gapReadings();
}

// One visit a reading: NUMERO 1, 2, ... in their order.
class WallClockCopyTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE VisitaMem (numero INTEGER NOT NULL PRIMARY KEY, nota VARCHAR(20), "
             "llegada TIMESTAMP)");
        transaction().commitRetaining();
        for (size_t i = 0; i < readings().size(); ++i)
            exec(QString("INSERT INTO VisitaMem VALUES (%1, NULL, '%2')")
                     .arg(i + 1)
                     .arg(readings()[i].storedText()));
        transaction().commitRetaining();
        previous = TInMemoryDataEntity::CanUseInMemory(true);
        broker->addClass(TEntidadVisitaMem::classRef());
        connectBroker();
        e = static_cast<TEntidadVisitaMem *>(broker->getEntity("VisitaMem", etMain));
        ASSERT_NE(e, nullptr);
        e->Open();
        copy = e->myData();
        ASSERT_NE(copy, nullptr);
    }
    void TearDown() override
    {
        TInMemoryDataEntity::CanUseInMemory(previous);
        EntityFixture::TearDown();
    }
    TEntidadVisitaMem *e = nullptr;
    data::MemoryDataset *copy = nullptr;
    bool previous = false;
};

TEST_F(WallClockCopyTest, TheCopyShowsFiltersAndKeepsTheReadings)
{
    for (size_t i = 0; i < readings().size(); ++i) {
        const Reading &r = readings()[i];
        SCOPED_TRACE(r.name);
        const int numero = static_cast<int>(i) + 1;
        // Filtered by the reading, as the program holds it and as a caller's local date-time.
        for (const QVariant &given : {QVariant(r.value()), QVariant(QDateTime(r.date, r.time))}) {
            TFieldMatchList m;
            m.Add(copy->fieldByName("LLEGADA"), "=", given);
            e->DoFilter(m, false);
            ASSERT_EQ(copy->recordCount(), 1) << copy->filter().toStdString();
            EXPECT_EQ(copy->fieldByName("NUMERO")->asInteger(), numero);
        }
        data::Field *llegada = copy->fieldByName("LLEGADA");
        EXPECT_EQ(llegada->asDateTime(), r.value());
        EXPECT_FALSE(llegada->text().isEmpty());
        // Another column edited in the copy: the reading stays as it was.
        copy->edit();
        copy->fieldByName("NOTA")->setValue(QStringLiteral("vista"));
        copy->post();
        EXPECT_EQ(llegada->asDateTime(), r.value());
        EXPECT_EQ(copy->fieldByName("NOTA")->asString(), "vista");
        e->ClearFilter();
    }
    // A date is its midnight, also where the zone skips it.
    TFieldMatchList m;
    m.Add(copy->fieldByName("LLEGADA"), "=", test::daySantiagoStartsAtOne());
    e->DoFilter(m, false);
    ASSERT_EQ(copy->recordCount(), 1);
    EXPECT_EQ(copy->fieldByName("NUMERO")->asInteger(), 1);
    EXPECT_EQ(copy->filter(), "LLEGADA = '2026/09/06'");
}

} // namespace

#include "WallClockCopyTest.moc"
