#include "platform/report/RichDocument.h"

#include "platform/report/ReportTemplate.h"
#include "platform/report/TextMeasure_p.h"
#include "platform/rtf/RtfReader.h"
#include "platform/text/Cp1252.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextBlock>
#include <QTextDocument>

namespace tolvana::report {

void loadRichDocument(QTextDocument &document, const QByteArray &data)
{
    // Damaged RTF and plain bytes still give all the text they hold.
    rtf::readRtf(data, &document);
}

std::unique_ptr<QTextDocument> richDocument(const QByteArray &data)
{
    auto document = std::make_unique<QTextDocument>();
    loadRichDocument(*document, data);
    return document;
}

QByteArray richBytes(const QVariant &value)
{
    if (value.typeId() == QMetaType::QByteArray)
        return value.toByteArray();
    const QString text = value.toString();
    if (text::isCp1252(text))
        return text::toCp1252(text);
    return text.toUtf8();
}

QPaintDevice *measuringDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_ARGB32);
        image.setDotsPerMeterX(unitsPerMetre);
        image.setDotsPerMeterY(unitsPerMetre);
        return image;
    }();
    return &device;
}

bool isPlainDocument(const QTextDocument &document)
{
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        if (!block.blockFormat().properties().isEmpty() &&
            block.blockFormat() != QTextBlockFormat())
            return false;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (!it.fragment().charFormat().properties().isEmpty())
                return false;
    }
    return true;
}

double richHeight(const QByteArray &data, const QFont &font, double width)
{
    // One document for every measuring: making one costs more than measuring it.
    static QTextDocument *document = new QTextDocument;
    loadRichDocument(*document, data);
    if (!isPlainDocument(*document)) {
        layoutRich(*document, font, width);
        return document->size().height();
    }
    const TextMeasure &measure = TextMeasure::of(font);
    const QStringList lines = measure.wrap(document->toPlainText(), width - 2 * richMargin);
    return lines.size() * measure.lineSpacing() + 2 * richMargin;
}

void layoutRich(QTextDocument &document, const QFont &font, double width)
{
    document.documentLayout()->setPaintDevice(measuringDevice());
    document.setDefaultFont(font);
    document.setDocumentMargin(richMargin);
    document.setTextWidth(width);
}

} // namespace tolvana::report
