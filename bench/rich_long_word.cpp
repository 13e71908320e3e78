// A rich view holding one long word without a blank (a pasted link, a base64 text in a note), in a
// narrow view: its height measured and its lines broken as a report prepares and draws it. The
// work should grow in step with the word: the growth from 40,000 to 320,000 letters is printed
// (8x is linear, 64x would be the square; each cut measuring the word again made it the cube).
#include "Ratios.h"
#include "platform/report/RichDocument.h"

#include <QGuiApplication>

using namespace tolvana;

namespace {

int g_run = 0;

// A word of that many letters, never the same twice: each view is measured anew, not remembered.
QByteArray word(int letters)
{
    QByteArray text(letters, 'a');
    const QByteArray run = QByteArray::number(++g_run);
    text.replace(0, run.size(), run);
    return text;
}

void measureAndBreak(int letters)
{
    const QFont font("DejaVu Sans", 9);
    const QByteArray text = word(letters);
    report::richHeight(text, font, 300);
    report::richView(text, font, 300);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    bench::printRatio(
        "one word in a view 300 wide, 320,000 letters against 40,000", 7,
        [] { measureAndBreak(320000); }, [] { measureAndBreak(40000); }, 12.0);
    return 0;
}
