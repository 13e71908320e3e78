#include "platform/report/RichDocument.h"

#include "platform/report/ReportTemplate.h"
#include "platform/rtf/RtfText.h"
#include "platform/text/Cp1252.h"

#include <QAbstractTextDocumentLayout>
#include <QImage>
#include <QTextDocument>

namespace tolvana::report {

std::unique_ptr<QTextDocument> richDocument(const QByteArray &data)
{
    // The RTF layer gives the text of a document for now; its formatting is dropped.
    auto document = std::make_unique<QTextDocument>();
    document->setPlainText(rtf::plainText(data));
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

void layoutRich(QTextDocument &document, const QFont &font, double width)
{
    document.documentLayout()->setPaintDevice(measuringDevice());
    document.setDefaultFont(font);
    document.setDocumentMargin(2);
    document.setTextWidth(width);
}

} // namespace tolvana::report
