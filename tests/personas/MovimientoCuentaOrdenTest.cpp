// The movements' two orders: what the statement asks the database for and the rows it gives.
#include "platform/data/Dataset.h"
#include "tests/personas/PersonasFixture.h"

using namespace tolvana;

namespace {

class MovimientoCuentaOrdenTest : public test::PersonasFixture
{
};

TEST_F(MovimientoCuentaOrdenTest, EachOrderNamesItsFieldsOnceSoAnIndexCanServeIt)
{
    const QDateTime marzo(QDate(2024, 3, 1), QTime(10, 0));
    movimiento(2, 10.0, 0.0, 0.0, marzo);            // 1
    movimiento(1, 0.0, 0.0, 5.0, marzo.addDays(3));  // 2
    movimiento(1, 0.0, 0.0, 7.0, marzo);             // 3
    movimiento(2, 0.0, 0.0, 1.0, marzo.addDays(-2)); // 4
    transaction().commitRetaining();
    auto *m = entity<TEntidadMovimientoCuenta>();
    m->Open();
    struct Case
    {
        int group;
        QString orderBy;
        QList<int> numeros;
    } cases[] = {
        {0, " ORDER BY Numero", {1, 2, 3, 4}},
        // The owner's movements by date: what the (persona, fecha) index holds.
        {1, " ORDER BY persona,Fecha", {3, 2, 4, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.group);
        m->setSortGroup(c.group);
        EXPECT_EQ(m->Query->sql().last(), c.orderBy);
        QList<int> numeros;
        for (m->Query->first(); !m->Query->eof(); m->Query->next())
            numeros << m->Query->fieldByName("Numero")->asInteger();
        EXPECT_EQ(numeros, c.numeros);
    }
    broker->releaseEntity(m);
}

} // namespace
