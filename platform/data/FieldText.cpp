#include "platform/data/FieldText.h"
#include "platform/data/DataError.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tolvana::data::fieldtext {

using db::FieldType;

namespace {

[[noreturn]] void refuse(const Field &field, const QString &text)
{
    throw DataError(QStringLiteral("«%1» no es un valor válido para el campo «%2»").arg(text, field.displayName()));
}

QString numberText(double v, int decimals)
{
    return QString::number(v, 'f', decimals).replace('.', ',');
}

double parseNumber(const Field &field, const QString &text)
{
    QString t = text.trimmed();
    t.remove('.'); // thousands separators
    t.replace(',', '.');
    bool ok = false;
    const double d = t.toDouble(&ok);
    if (!ok || !std::isfinite(d))
        refuse(field, text);
    return d;
}

QDate parseDate(const QString &text)
{
    const QStringList parts = text.trimmed().split(QRegularExpression("[/.-]"));
    if (parts.size() != 3)
        return {};
    bool ok1, ok2, ok3;
    const int d = parts[0].toInt(&ok1), m = parts[1].toInt(&ok2);
    int y = parts[2].toInt(&ok3);
    if (!ok1 || !ok2 || !ok3)
        return {};
    if (parts[2].size() <= 2) {
        // A two-digit year never lands in the future.
        const int current = QDate::currentDate().year();
        y += (current / 100) * 100;
        if (y > current)
            y -= 100;
    }
    return QDate(y, m, d);
}

QTime parseTime(const QString &text)
{
    for (const char *f : {"H:mm:ss", "H:mm", "H:mm:ss.zzz"}) {
        const QTime t = QTime::fromString(text.trimmed(), QString::fromLatin1(f));
        if (t.isValid())
            return t;
    }
    return {};
}

} // namespace

QString valueToText(const Field &field, const QVariant &value, bool display)
{
    Q_UNUSED(display)
    if (!value.isValid() || value.isNull())
        return QString();
    switch (field.dataType()) {
    case FieldType::Float:
    case FieldType::Double: {
        QString s = QString::number(value.toDouble(), 'g', 15);
        return s.replace('.', ',');
    }
    case FieldType::Numeric:
        return numberText(value.toDouble(), field.scale());
    case FieldType::Date:
        return (value.metaType().id() == QMetaType::QDateTime ? value.toDateTime().date() : value.toDate())
            .toString(QStringLiteral("dd/MM/yyyy"));
    case FieldType::Time:
        return value.toTime().toString(QStringLiteral("HH:mm:ss"));
    case FieldType::Timestamp: {
        const QDateTime dt = value.toDateTime();
        if (dt.time() == QTime(0, 0))
            return dt.toString(QStringLiteral("dd/MM/yyyy"));
        return dt.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss"));
    }
    case FieldType::Boolean:
        return value.toBool() ? QStringLiteral("Verdadero") : QStringLiteral("Falso");
    case FieldType::BlobBinary:
        return QStringLiteral("(BLOB)");
    default:
        return value.toString();
    }
}

QVariant textToValue(const Field &field, const QString &text)
{
    if (text.trimmed().isEmpty() && (field.emptyAsNull() || !field.isText()))
        return QVariant();
    switch (field.dataType()) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt: {
        bool ok = false;
        const qint64 n = text.trimmed().remove('.').toLongLong(&ok);
        if (!ok)
            refuse(field, text);
        if (field.dataType() == FieldType::SmallInt && (n < -32768 || n > 32767))
            refuse(field, text);
        if (field.dataType() == FieldType::Integer && (n < INT_MIN || n > INT_MAX))
            refuse(field, text);
        if (field.dataType() == FieldType::BigInt)
            return n;
        return static_cast<int>(n);
    }
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        return parseNumber(field, text);
    case FieldType::Date: {
        const QDate d = parseDate(text);
        if (!d.isValid())
            refuse(field, text);
        return d;
    }
    case FieldType::Time: {
        const QTime t = parseTime(text);
        if (!t.isValid())
            refuse(field, text);
        return t;
    }
    case FieldType::Timestamp: {
        const QString t = text.trimmed();
        const qsizetype space = t.indexOf(' ');
        const QDate d = parseDate(space < 0 ? t : t.left(space));
        const QTime tm = space < 0 ? QTime(0, 0) : parseTime(t.mid(space + 1));
        if (!d.isValid() || !tm.isValid())
            refuse(field, text);
        return QDateTime(d, tm);
    }
    case FieldType::Boolean: {
        const QString t = text.trimmed().toLower();
        if (t == "verdadero" || t == "true" || t == "1" || t == "s" || t == "si" || t == "sí")
            return true;
        if (t == "falso" || t == "false" || t == "0" || t == "n" || t == "no")
            return false;
        refuse(field, text);
    }
    case FieldType::BlobBinary:
        return text.toLatin1();
    default:
        return text;
    }
}

} // namespace tolvana::data::fieldtext
