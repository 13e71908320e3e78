/*
 * Builds small entities over PRUEBA and OTRA: the constructors set the SELECT and, for PRUEBA, the
 * update statements, while getCreateSQL supplies the scripts from which a test creates the tables.
 */
#include "tests/entity/TestEntities.h"

#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"

TOLVANA_ENTITY_CLASS(TEntidadPrueba)
TOLVANA_ENTITY_CLASS(TEntidadPruebaExtendida)
TOLVANA_ENTITY_CLASS(TEntidadPruebaCopia)
TOLVANA_ENTITY_CLASS(TEntidadSoloLectura)
TOLVANA_ENTITY_CLASS(TEntidadOtra)
TOLVANA_ENTITY_CLASS(TEntidadAbstracta)

TEntidadPrueba::TEntidadPrueba(QObject *owner) : TDataEntity(owner)
{
    Query->setSqlText("SELECT NUMERO, NOMBRE FROM PRUEBA ORDER BY NUMERO");
    Query->setKeyFields("NUMERO");
    ABMObject->setInsertSql({"INSERT INTO PRUEBA (NUMERO, NOMBRE)", "VALUES (:NUMERO, :NOMBRE)"});
    // The WHERE takes the key from a parameter of its own, so an edit may change NUMERO and still
    // find its row.
    ABMObject->setModifySql(
        {"UPDATE PRUEBA SET NUMERO = :NUMERO, NOMBRE = :NOMBRE", "WHERE NUMERO = :OLD_NUMERO"});
    ABMObject->setDeleteSql({"DELETE FROM PRUEBA WHERE NUMERO = :OLD_NUMERO"});
}

void TEntidadPrueba::getCreateSQL(QStringList &List)
{
    TDataEntity::getCreateSQL(List);
    // The empty line parts the table from its index, which WorkerEntityTest runs as sections 0 and
    // 1.
    List << "CREATE TABLE PRUEBA ("
         << "NUMERO INTEGER NOT NULL,"
         << "NOMBRE VARCHAR(30),"
         << "PRIMARY KEY (NUMERO));"
         << ""
         << "CREATE INDEX IXPRUEBA_NOMBRE ON PRUEBA (NOMBRE);";
}

TEntidadSoloLectura::TEntidadSoloLectura(QObject *owner) : TEntidadPrueba(owner)
{
    // Replaces what the base constructor has just set. Because of the blanks and empty lines, a
    // plain comparison would miss these words.
    ABMObject->setInsertSql({"  NOINSERT", ""});
    ABMObject->setModifySql({"NOUPDATE  "});
    ABMObject->setDeleteSql({"", "NODELETE"});
}

TEntidadOtra::TEntidadOtra(QObject *owner) : TDataEntity(owner)
{
    Query->setSqlText("SELECT CODIGO FROM OTRA");
}

void TEntidadOtra::getCreateSQL(QStringList &List)
{
    List << "CREATE TABLE OTRA (CODIGO INTEGER);";
}

bool TEntidadPrueba::TableExists()
{
    tolvana::db::Statement st(*Query->database(), *Query->transaction());
    // Firebird stores unquoted names in upper case, so the literal must be in capitals.
    st.prepare("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'PRUEBA'");
    st.execute();
    return st.fetch();
}
