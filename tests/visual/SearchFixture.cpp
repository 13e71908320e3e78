/*
 * Gives the search tests a real SOCIO table with four rows and one open entity over it. SetUp
 * registers the class, creates the table, connects the broker, takes the entity from it, and opens
 * it once the rows are committed. names and filterWith then work on that shared entity, so a
 * filter set by one call decides which rows the next one returns.
 */
#include "tests/visual/SearchFixture.h"

#include "entity/FieldMatchList.h"
#include "platform/data/Field.h"

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TSocioBusqueda)

TSocioBusqueda::TSocioBusqueda(QObject *owner) : TDataEntity(owner)
{
    Query->setSqlText("SELECT NUMERO, NOMBRE, ALTA, PESO FROM SOCIO ORDER BY NUMERO");
    Query->setKeyFields("NUMERO");
    Query->addField("NUMERO", FieldType::Integer);
    Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 40);
    Query->addField("ALTA", FieldType::Timestamp);
    Query->addField("PESO", FieldType::Double);
    ABMObject->setInsertSql({"INSERT INTO SOCIO (NUMERO, NOMBRE, ALTA, PESO)",
                             "VALUES (:NUMERO, :NOMBRE, :ALTA, :PESO)"});
    ABMObject->setModifySql({"UPDATE SOCIO SET NOMBRE = :NOMBRE, ALTA = :ALTA, PESO = :PESO",
                             "WHERE NUMERO = :OLD_NUMERO"});
    ABMObject->setDeleteSql({"DELETE FROM SOCIO WHERE NUMERO = :OLD_NUMERO"});
}

void TSocioBusqueda::getCreateSQL(QStringList &List)
{
    List << "CREATE TABLE SOCIO (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(40),"
         << "ALTA TIMESTAMP, PESO DOUBLE PRECISION);";
}

namespace tolvana::test {

void SearchFixture::SetUp()
{
    EntityFixture::SetUp();
    broker->addClass(TSocioBusqueda::classRef());
    QStringList create;
    TSocioBusqueda::getCreateSQL(create);
    // The joined definition ends in a semicolon, which closes a statement in a script and is not
    // part of the SQL; chopped(1) drops it.
    exec(create.join(' ').chopped(1));
    transaction().commitRetaining();
    connectBroker();
    socios = static_cast<TSocioBusqueda *>(broker->getEntity("SocioBusqueda", etMain));
    exec("INSERT INTO SOCIO VALUES (1, 'GARCIA, ANA', '2024-03-14 23:59:00', 61.5)");
    exec("INSERT INTO SOCIO VALUES (2, 'O''BRIEN, JUAN', '2024-03-15 00:00:00', 80)");
    exec("INSERT INTO SOCIO VALUES (3, 'PEREZ GARCIA, LUIS', '2024-03-15 18:30:00', 75.25)");
    exec("INSERT INTO SOCIO VALUES (4, 'RUIZ, MARTA', '2024-03-16 00:00:00', 58)");
    transaction().commitRetaining();
    socios->Open();
}

QStringList SearchFixture::names()
{
    QStringList out;
    data::Query *q = socios->Query;
    // Walks the entity's own cursor, so the current row is lost and the query is left at its end.
    for (q->first(); !q->eof(); q->next())
        out << q->fieldByName("NOMBRE")->asString();
    return out;
}

void SearchFixture::filterWith(const QList<IDESearch *> &Controls)
{
    TFieldMatchList matches;
    // A control with an empty value adds no condition; if none has one, the list stays empty and
    // the filter is cleared.
    for (IDESearch *c : Controls)
        if (!c->GetValue().toString().isEmpty())
            matches.Add(c->GetField(), c->GetOperation(), c->GetValue());
    if (matches.Count() == 0)
        socios->ClearFilter();
    else
        socios->Filter(matches, false);
}

} // namespace tolvana::test
