// The in-memory dataset's text filter: reading and binding a filter of many conditions joined
// with AND and OR, and applying it to a few rows. Both should grow in step with the text; the
// growth from 2,000 to 20,000 conditions is printed at the end (10x is linear, 100x quadratic).
#include "platform/data/MemoryDataset.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tolvana;

namespace {

// Conditions of every kind of value, so the text, the numbers and the dates are all read.
QString condition(int i)
{
    switch (i % 5) {
    case 0:
        return QString("ID = %1").arg(i);
    case 1:
        return QString("NOMBRE = 'socio %1'").arg(i);
    case 2:
        return QString("CUOTA >= %1.5").arg(i);
    case 3:
        return QString("ALTA < '2024/01/%1'").arg(i % 28 + 1);
    default:
        return QString("NOMBRE LIKE '%%1%'").arg(i);
    }
}

QString chain(int conditions)
{
    QString text;
    text.reserve(conditions * 24);
    for (int i = 0; i < conditions; ++i) {
        if (i > 0)
            text += i % 3 == 0 ? QLatin1String(" OR ") : QLatin1String(" AND ");
        text += condition(i);
    }
    return text;
}

void fill(data::MemoryDataset &ds)
{
    ds.addField("ID", db::FieldType::Integer);
    ds.addField("NOMBRE", db::FieldType::VarChar, data::FieldKind::Data, 30);
    ds.addField("ALTA", db::FieldType::Date);
    ds.addField("CUOTA", db::FieldType::Double);
    ds.createDataset();
    for (int i = 0; i < 10; ++i) {
        ds.append();
        ds.field(0)->setValue(i);
        ds.field(1)->setValue(QString("socio %1").arg(i));
        ds.field(2)->setValue(QDate(2024, 1, 1).addDays(i * 7));
        ds.field(3)->setValue(i * 1.5);
        ds.post();
    }
    ds.setFiltered(true);
}

void BM_FilterParseAndApply(benchmark::State &state)
{
    data::MemoryDataset ds;
    fill(ds);
    const QString text = chain(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        ds.setFilter(QString());
        ds.setFilter(text);
        benchmark::DoNotOptimize(ds.recordCount());
    }
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_FilterParseAndApply)
    ->Arg(2000)
    ->Arg(20000)
    ->Unit(benchmark::kMillisecond)
    ->Complexity(benchmark::oN);

// The best of a few runs, to keep a busy machine's noise out of the ratio.
double bestSeconds(data::MemoryDataset &ds, const QString &text)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        ds.setFilter(QString());
        QElapsedTimer timer;
        timer.start();
        ds.setFilter(text);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void reportGrowth()
{
    data::MemoryDataset ds;
    fill(ds);
    const double small = bestSeconds(ds, chain(2000));
    const double large = bestSeconds(ds, chain(20000));
    std::printf(
        "filter of 2,000 conditions: %.2f ms; of 20,000: %.2f ms; ratio %.1f (linear: 10)\n",
        small * 1e3, large * 1e3, large / small);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportGrowth();
    return 0;
}
