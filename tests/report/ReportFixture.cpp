/*
 * Builds a small database of members and payments and a report that reads it through two linked
 * queries. Rows pass from each query through its data source to a wrapper, and the member query's
 * source also drives the payment query. SetUp opens neither query, so a test that needs rows calls
 * openQueries first.
 */
#include "tests/report/ReportFixture.h"

namespace tolvana::test {

using report::BandType;

void ReportFixture::SetUp()
{
    DatabaseFixture::SetUp();
    exec("CREATE TABLE Socio (numero INTEGER NOT NULL PRIMARY KEY, nombre VARCHAR(30), alta "
         "DATE, cuota DOUBLE PRECISION)");
    exec("CREATE TABLE Pago (numero INTEGER NOT NULL PRIMARY KEY, socio INTEGER, importe "
         "INTEGER)");
    transaction().commitRetaining();
    // Three shapes of member: 1 has two payments (500 and 300), 2 has one (700), and 3 has none,
    // with null alta and cuota and a quote in the name.
    exec("INSERT INTO Socio VALUES (1,'García','2024-01-10',1234.5)");
    exec("INSERT INTO Socio VALUES (2,'Gómez','2024-02-10',80)");
    exec("INSERT INTO Socio VALUES (3,'O''Brien',NULL,NULL)");
    exec("INSERT INTO Pago VALUES (10,1,500)");
    exec("INSERT INTO Pago VALUES (11,1,300)");
    exec("INSERT INTO Pago VALUES (20,2,700)");
    transaction().commitRetaining();

    socios = std::make_unique<data::Query>();
    socios->setObjectName("Query");
    socios->setDatabase(&database(), &transaction());
    socios->setSql({"SELECT numero, nombre, alta, cuota FROM Socio ORDER BY numero"});
    sociosSource = std::make_unique<data::DataSource>();
    sociosSource->setDataset(socios.get());
    pagos = std::make_unique<data::Query>();
    pagos->setDatabase(&database(), &transaction());
    // The parameter is named after the member column that the master source supplies: on member 1
    // this gives payments 10 and 11.
    pagos->setSql({"SELECT numero, importe FROM Pago WHERE socio = :numero ORDER BY numero"});
    pagos->setMasterSource(sociosSource.get());
    pagosSource = std::make_unique<data::DataSource>();
    pagosSource->setDataset(pagos.get());

    report = std::make_unique<report::Report>();
    frDBSocio = new report::DatasetWrapper("frDBSocio", report.get());
    frDBSocio->setDataSource(sociosSource.get());
    frDBPago = new report::DatasetWrapper("frDBPago", report.get());
    frDBPago->setDataSource(pagosSource.get());
}

void ReportFixture::TearDown()
{
    // The report goes before the sources its wrappers point at, and the payment query before the
    // member source it follows.
    report.reset();
    pagos.reset();
    socios.reset();
    pagosSource.reset();
    sociosSource.reset();
    DatabaseFixture::TearDown();
}

void ReportFixture::addMembers(int from, int count)
{
    // (4, 2) adds members 4 and 5. SetUp has taken 1 to 3, and the primary key refuses a repeat.
    for (int n = from; n < from + count; ++n)
        exec(QStringLiteral("INSERT INTO Socio VALUES (%1,'Socio %1','2024-03-01',10)").arg(n));
    transaction().commitRetaining();
}

void ReportFixture::openQueries()
{
    // Members open first because the payments take :numero from the current member.
    socios->open();
    pagos->open();
}

report::ReportTemplate ReportFixture::listing(const QString &memo, const QString &format)
{
    report::ReportTemplate t;
    t.title = "Prueba";
    auto &objects = t.pages[0].objects;
    objects << report::makeBand("Header", BandType::PageHeader, 24, 52,
                                report::BandOnFirstPage | report::BandOnLastPage);
    objects << report::makeMemo("MemoTitulo", QRectF(328, 36, 200, 16), "[Titulo]");
    objects << report::makeBand("MasterData1", BandType::MasterData, 86, 20);
    // Must stay ahead of the next append, while last() is still the band.
    objects.last().datasetName = "frDBSocio";
    objects << report::makeMemo("Memo1", QRectF(20, 88, 400, 16), memo);
    objects.last().format = format;
    objects << report::makeBand("Footer", BandType::PageFooter, 1000, 32, report::BandOnLastPage);
    objects << report::makeMemo("MemoPagina", QRectF(516, 1008, 100, 16), "Página [PAGE#]");
    return t;
}

} // namespace tolvana::test
