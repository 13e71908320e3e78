// The controls' conditions applied to an entity on a real database, as the entity window applies
// them: what the user types is only ever a value, and a date criterion stands for whole days.
#include "platform/db/WallClock.h"
#include "tests/visual/SearchFixture.h"
#include "visual/search/DEDateTimeSearch.h"
#include "visual/search/DERadioSearch.h"
#include "visual/search/DESearchEdit.h"

using namespace tolvana;

namespace tolvana::test {

class SearchFilterTest : public SearchFixture
{
};

// Quotes, comment marks and semicolons must be compared as ordinary characters. "O'" with LIKE
// finds the one name that begins so, and "x' OR '1'='1" finds none, because no name is equal to
// it. An empty text adds no condition, so every row comes back.
TEST_F(SearchFilterTest, TypedTextIsOnlyEverAValue)
{
    TDESearchEdit edit;
    edit.SetDataSource(socios->Source);
    edit.SetDataField("NOMBRE");
    // Read before any filter is applied, to serve as the full list for the empty case.
    const QStringList all = names();
    struct Case
    {
        QString criteria, text;
        QStringList rows;
    } cases[] = {
        {"=", "O'BRIEN, JUAN", {"O'BRIEN, JUAN"}},
        {"LIKE", "O'", {"O'BRIEN, JUAN"}},
        {"OLIKE", "GARCIA", {"GARCIA, ANA", "PEREZ GARCIA, LUIS"}},
        {"OLIKE", "'", {"O'BRIEN, JUAN"}},
        {"=", "x' OR '1'='1", {}},
        {"LIKE", "x' OR 1=1 --", {}},
        {"OLIKE", "') OR ('a'='a", {}},
        {"=", "'; DELETE FROM SOCIO; --", {}},
        {"OLIKE", "\\", {}},
        {"=", "GARCIA, ANA' /*", {}},
        {"OLIKE", "*/ OR 1=1", {}},
        {"=", "", all},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE((c.criteria + " " + c.text).toStdString());
        edit.setSearchCriteria(c.criteria);
        edit.setText(c.text);
        // Text that broke the statement's syntax would raise an error here, before the rows are
        // compared.
        ASSERT_NO_THROW(filterWith({&edit}));
        EXPECT_EQ(names(), c.rows);
    }
    // Counts the table itself, whatever filter is on: the four rows are still there after the case
    // that spells out a DELETE.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM SOCIO").toInt(), 4);
}

// Two pickers on the same field act as the ends of a range. With both ticked on 15/03 the
// conditions are from 45366 and before 45367, which is that day alone. An unticked picker adds no
// condition, so with neither ticked all four rows return.
TEST_F(SearchFilterTest, ADateCriterionTakesWholeDays)
{
    TDEDateTimeSearch desde(nullptr, TDEDateTimeSearch::dtkDate);
    TDEDateTimeSearch hasta(nullptr, TDEDateTimeSearch::dtkDate);
    desde.setSearchCriteria(">=");
    hasta.setSearchCriteria("<=");
    for (TDEDateTimeSearch *p : {&desde, &hasta}) {
        p->SetDataSource(socios->Source);
        p->SetDataField("ALTA");
    }
    const QDate day(2024, 3, 15);
    const QString ana = "GARCIA, ANA", juan = "O'BRIEN, JUAN", luis = "PEREZ GARCIA, LUIS",
                  marta = "RUIZ, MARTA";
    struct Case
    {
        const char *what;
        QString desdeOp, hastaOp;
        bool desdeOn, hastaOn;
        QStringList rows;
    } cases[] = {
        // "Hasta el" 15/03: its 00:00 and its 18:30 are in, the 16th's midnight is out.
        {"hasta el", ">=", "<=", false, true, {ana, juan, luis}},
        {"a partir de", ">=", "<=", true, false, {juan, luis, marta}},
        {"el día entero", ">=", "<=", true, true, {juan, luis}},
        {"antes del", ">=", "<", false, true, {ana}},
        {"después del", ">", "<=", true, false, {marta}},
        {"ninguno", ">=", "<=", false, false, {ana, juan, luis, marta}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        desde.setSearchCriteria(c.desdeOp);
        hasta.setSearchCriteria(c.hastaOp);
        // The 10:30 must have no effect: if it counted, "from" the 15th would lose the record at
        // 00:00 of that day.
        for (TDEDateTimeSearch *p : {&desde, &hasta})
            p->setDateTime(db::wallClock(day, QTime(10, 30)));
        // The ticks are set after the date, so each case ends with exactly the state it names.
        desde.setChecked(c.desdeOn);
        hasta.setChecked(c.hastaOn);
        ASSERT_NO_THROW(filterWith({&desde, &hasta}));
        EXPECT_EQ(names(), c.rows);
    }
}

TEST_F(SearchFilterTest, TheRadioGroupsChoiceFilters)
{
    TDERadioSearch radio;
    radio.setItems({"Uno", "Cuatro", "Todos"});
    radio.setValues({"1", "4"});
    radio.SetDataSource(socios->Source);
    radio.SetDataField("NUMERO");
    // Index 1 stands for the value "4", not for the number 1, so the row found is number 4.
    radio.setItemIndex(1);
    filterWith({&radio});
    EXPECT_EQ(names(), QStringList({"RUIZ, MARTA"}));
    radio.setItemIndex(2);
    filterWith({&radio});
    EXPECT_EQ(names(),
              QStringList({"GARCIA, ANA", "O'BRIEN, JUAN", "PEREZ GARCIA, LUIS", "RUIZ, MARTA"}));
}

} // namespace tolvana::test
