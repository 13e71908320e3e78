#pragma once

#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/report/DatasetWrapper.h"
#include "platform/report/Report.h"
#include "tests/support/DatabaseFixture.h"

#include <memory>

namespace tolvana::test {

// Members and their payments in a fresh database, a query over each (payments follow the member),
// and a report whose wrappers "frDBSocio" and "frDBPago" walk them.
class ReportFixture : public DatabaseFixture
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Members 1..count, named "Socio n", for the tests that need many rows.
    void addMembers(int from, int count);
    void openQueries();

    // A template of an A4 page: "Header" with the title, "Footer" with the page number, and one
    // master band over the members showing the memo text given.
    static report::ReportTemplate listing(const QString &memo, const QString &format = {});

    std::unique_ptr<data::Query> socios, pagos;
    std::unique_ptr<data::DataSource> sociosSource, pagosSource;
    std::unique_ptr<report::Report> report;
    report::DatasetWrapper *frDBSocio = nullptr;
    report::DatasetWrapper *frDBPago = nullptr;
};

} // namespace tolvana::test
