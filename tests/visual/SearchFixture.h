#pragma once

#include "entity/DataEntity.h"
#include "tests/entity/EntityFixture.h"
#include "visual/search/DESearch.h"

#include <QStringList>

// Members of a gym: the entity the search tests filter, search and look codes up in.
class TSocioBusqueda : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TSocioBusqueda)
public:
    explicit TSocioBusqueda(QObject *owner = nullptr);
    static QString Clase() { return QStringLiteral("SocioBusqueda"); }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List);
};

namespace tolvana::test {

// The members' entity open on a fresh database with a few rows.
class SearchFixture : public EntityFixture
{
protected:
    void SetUp() override;

    // The names of the rows the entity holds now, in its order.
    QStringList names();
    // Filters the entity with the controls' conditions, as the entity window does.
    void filterWith(const QList<IDESearch *> &Controls);

    TSocioBusqueda *socios = nullptr;
};

} // namespace tolvana::test
