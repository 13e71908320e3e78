#include "platform/data/Query.h"
#include "tests/shell/ShellFixture.h"
#include "visual/ValidatedDataEntity.h"

namespace tolvana::test {
namespace {

// An entity whose table cannot be created: its definition is no statement.
class TSinTabla : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TSinTabla)
public:
    explicit TSinTabla(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO FROM SIN_TABLA");
    }
    static QString Clase() { return "SinTabla"; }
    static bool Abstracta() { return false; }
    static QString Nombre(bool) { return "Sin tabla"; }
    static void getCreateSQL(QStringList &List)
    {
        List = {"CREATE TABLE SIN_TABLA (NUMERO TIPO_QUE_NO_EXISTE);"};
    }
};
// One whose table is made at the first question.
class TConTabla : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TConTabla)
public:
    explicit TConTabla(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO FROM CON_TABLA");
    }
    static QString Clase() { return "ConTabla"; }
    static QString Nombre(bool) { return "Con tabla"; }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        List = {"CREATE TABLE CON_TABLA (NUMERO INTEGER);"};
    }
};
TOLVANA_ENTITY_CLASS(TSinTabla)
TOLVANA_ENTITY_CLASS(TConTabla)

using ValidationPassTest = ShellFixture;

TEST_F(ValidationPassTest, OnlyATableThatIsThereCountsAsCreated)
{
    struct Case
    {
        const TDataEntityClass *entity;
        bool created;
    };
    for (const Case &c :
         {Case{&TSinTabla::classRef(), false}, Case{&TConTabla::classRef(), true}}) {
        SCOPED_TRACE(c.entity->Clase().toStdString());
        m_broker->addClass(*c.entity);
        // Yes to every question for as long as it is asked: a pass that counted a failed creation
        // would ask again and again.
        int questions = 0;
        answer = [&questions](const QString &) {
            return ++questions < 10 ? int(mrYes) : int(mrNo);
        };
        TMainForm &main = startMain();
        EXPECT_LT(questions, 10);
        TDataEntity *entity = m_broker->getEntity(c.entity->Clase(), etOther);
        ASSERT_TRUE(entity);
        main.EntityTableCreated(entity);
        EXPECT_EQ(main.tableCreated(), c.created);
        m_broker->releaseEntity(entity);
        // A pass that finds nothing to create is the last.
        EXPECT_EQ(main.validationPass(), 1);
        destroyMain();
        m_broker->removeClass(*c.entity);
    }
}

} // namespace
} // namespace tolvana::test

#include "ValidationPassTest.moc"
