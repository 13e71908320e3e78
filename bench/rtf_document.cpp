// Rich text read into a text document and written back, for a stored note of many paragraphs
// with changing formats. Both should grow in step with the text; the growth from 1,000 to 10,000
// paragraphs, and from 3,200 to 32,000 runs of alternating formats in one paragraph, is printed at
// the end (10x is linear, 100x quadratic).
#include "platform/rtf/RtfReader.h"
#include "platform/rtf/RtfWriter.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QTextCursor>
#include <QTextDocument>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cstdio>

using namespace tolvana;

namespace {

QByteArray note(int paragraphs)
{
    QTextDocument d;
    QTextCursor c(&d);
    QTextCharFormat plain;
    plain.setFontFamilies({"Tahoma"});
    plain.setFontPointSize(8);
    QTextCharFormat bold = plain;
    bold.setFontWeight(QFont::Bold);
    bold.setForeground(QColor(200, 0, 0));
    for (int i = 0; i < paragraphs; ++i) {
        if (i > 0)
            c.insertBlock();
        c.insertText(QString("Cuota %1 pagada el ").arg(i), plain);
        c.insertText("5 de marzo", bold);
        c.insertText(" — recibo Nº ₽ ok", plain);
    }
    return rtf::writeRtf(d);
}

// One paragraph of runs in alternating formats, as a long pasted text leaves it.
QByteArray oneParagraph(int runs)
{
    QByteArray rtf = "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Tahoma;}}"
                     "{\\colortbl;\\red200\\green0\\blue0;}\\f0\\fs16 ";
    for (int i = 0; i < runs; ++i)
        rtf += i % 2 ? QByteArray("\\b\\cf1 cuota ") + QByteArray::number(i) + " "
                     : QByteArray("\\b0\\cf0 pagada\\'e9 ");
    return rtf + "\\par}";
}

void BM_RtfRead(benchmark::State &state)
{
    const QByteArray bytes = note(int(state.range(0)));
    for (auto _ : state) {
        QTextDocument d;
        benchmark::DoNotOptimize(rtf::readRtf(bytes, &d));
    }
    state.SetComplexityN(state.range(0));
}

void BM_RtfWrite(benchmark::State &state)
{
    QTextDocument d;
    rtf::readRtf(note(int(state.range(0))), &d);
    for (auto _ : state)
        benchmark::DoNotOptimize(rtf::writeRtf(d));
    state.SetComplexityN(state.range(0));
}

BENCHMARK(BM_RtfRead)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RtfWrite)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

double bestReadSeconds(const QByteArray &bytes)
{
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        QElapsedTimer timer;
        timer.start();
        QTextDocument d;
        rtf::readRtf(bytes, &d);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

// Prints the growth of reading ten times the text, judged against its goal.
void printReadGrowth(const char *what, const QByteArray &small, const QByteArray &large)
{
    const double a = bestReadSeconds(small);
    const double b = bestReadSeconds(large);
    const double ratio = b / a;
    std::printf("read %s: %.2f ms / %.2f ms = %.1fx (at most 12.0x): %s\n", what, b * 1e3, a * 1e3,
                ratio, ratio <= 12.0 ? "met" : "NOT MET");
    std::fflush(stdout);
}

double bestSeconds(const QByteArray &bytes)
{
    double best = 1e30;
    for (int run = 0; run < 5; ++run) {
        QElapsedTimer timer;
        timer.start();
        QTextDocument d;
        rtf::readRtf(bytes, &d);
        rtf::writeRtf(d);
        best = std::min(best, timer.nsecsElapsed() / 1e9);
    }
    return best;
}

void reportGrowth()
{
    const double small = bestSeconds(note(1000));
    const double large = bestSeconds(note(10000));
    std::printf("read and written, 1,000 paragraphs: %.2f ms; 10,000: %.2f ms; ratio %.1f "
                "(linear: 10)\n",
                small * 1e3, large * 1e3, large / small);
    printReadGrowth("10,000 paragraphs / 1,000", note(1000), note(10000));
    printReadGrowth("32,000 runs in one paragraph / 3,200", oneParagraph(3200),
                    oneParagraph(32000));
}

} // namespace

int main(int argc, char **argv)
{
    // Fonts need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    reportGrowth();
    return 0;
}
