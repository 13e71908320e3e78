/*
 * Holds the definition of one dataset column and passes reads and writes of its value to the
 * owning dataset. value() fetches the raw variant, the typed getters convert it, and text() and
 * displayText() format it and then let onGetText rewrite the result. In the other direction
 * setText() parses and setValue() hands the outcome to the dataset. Two free functions split lists
 * of field names and copy a definition into another dataset.
 */
#include "platform/data/Field.h"

#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/data/FieldText_p.h"
#include "platform/db/WallClock.h"

namespace tolvana::data {

using db::FieldType;

Field::Field(Dataset *dataset, const QString &fieldName, FieldType type, FieldKind kind)
    : m_dataset(dataset), m_fieldName(fieldName), m_type(type), m_kind(kind)
{}

Field::~Field() = default;

int Field::index() const
{
    if (!m_dataset)
        return -1;
    const auto &list = m_dataset->fields();
    // The position is searched by address on each call and not stored, so it follows changes in
    // the list; the cost grows with the number of fields.
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i] == this)
            return static_cast<int>(i);
    return -1;
}

bool Field::isText() const
{
    return m_type == FieldType::Char || m_type == FieldType::VarChar ||
           m_type == FieldType::BlobText || m_type == FieldType::Unknown;
}

bool Field::isNumeric() const
{
    switch (m_type) {
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric:
        return true;
    default:
        return false;
    }
}

bool Field::isDateTime() const
{
    return m_type == FieldType::Date || m_type == FieldType::Time || m_type == FieldType::Timestamp;
}

int Field::displayWidth() const
{
    // A positive width set by hand wins; otherwise one is derived from the type. The integer
    // widths fit the longest value with its sign: 6 for -32768 and 11 for -2147483648.
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (m_type) {
    case FieldType::Char:
    case FieldType::VarChar:
        return m_size > 0 ? m_size : 20;
    case FieldType::BlobText:
    case FieldType::BlobBinary:
        return 10;
    case FieldType::SmallInt:
        return 6;
    case FieldType::Integer:
        return 11;
    case FieldType::BigInt:
        return 20;
    case FieldType::Date:
        return 10;
    case FieldType::Time:
        return 8;
    case FieldType::Timestamp:
        return 19;
    case FieldType::Boolean:
        return 5;
    default:
        return 10;
    }
}

Dataset *Field::lookupDataset() const
{
    return m_lookupDataset.data();
}

void Field::setLookupDataset(Dataset *dataset)
{
    m_lookupDataset = dataset;
}

bool Field::focusControlHasFocus() const
{
    return m_focusControl && m_focusControl->hasFocus();
}

void Field::focusInControl()
{
    QWidget *w = m_focusControl;
    // A disabled, hidden or unfocusable widget is passed over without notice, so a caller that
    // needs to know must ask focusControlHasFocus().
    if (w && w->isEnabled() && w->isVisible() && w->focusPolicy() != Qt::NoFocus)
        w->setFocus(Qt::OtherFocusReason);
}

QVariant Field::value() const
{
    return m_dataset ? m_dataset->fieldValue(this) : QVariant();
}

void Field::setValue(const QVariant &value)
{
    // Reading without a dataset gives an invalid variant, but a write would be lost without a
    // trace, so it throws.
    if (!m_dataset)
        throw DataError(QStringLiteral("El campo «%1» no pertenece a ningún conjunto de datos")
                            .arg(m_fieldName));
    m_dataset->setFieldValue(this, value);
}

QVariant Field::oldValue() const
{
    return m_dataset ? m_dataset->fieldOldValue(this) : QVariant();
}

bool Field::hasOldValue() const
{
    // An old value that is null and no old value at all can look alike in the returned variant, so
    // the answer comes from the out flag.
    bool has = false;
    if (m_dataset)
        m_dataset->fieldOldValue(this, &has);
    return has;
}

QString Field::asString() const
{
    return fieldtext::valueToText(*this, value(), false);
}

qint64 Field::asInteger() const
{
    const QVariant v = value();
    // Doubles are rounded to the nearest integer: 2.4 gives 2 and 2.5 gives 3. A null or
    // unreadable value ends up as 0.
    if (v.metaType().id() == QMetaType::Double)
        return qRound64(v.toDouble());
    return v.toLongLong();
}

double Field::asFloat() const
{
    return value().toDouble();
}

QDate Field::asDate() const
{
    const QVariant v = value();
    return v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
}

QDateTime Field::asDateTime() const
{
    const QVariant v = value();
    if (v.metaType().id() == QMetaType::QTime)
        return db::wallClock(QDate(1899, 12, 30), v.toTime());
    return db::wallClockOf(v);
}

bool Field::asBoolean() const
{
    return value().toBool();
}

QString Field::text() const
{
    QString t = fieldtext::valueToText(*this, value(), false);
    if (onGetText) {
        // The handler is copied before the call, so one that replaces or clears onGetText does not
        // destroy itself while running.
        const GetTextHandler h = onGetText;
        h(const_cast<Field &>(*this), t, false);
    }
    return t;
}

QString Field::displayText() const
{
    // Same path as text() but with the flag true, which lets the handler tell what a cell shows
    // from what an editor starts with.
    QString t = fieldtext::valueToText(*this, value(), true);
    if (onGetText) {
        const GetTextHandler h = onGetText;
        h(const_cast<Field &>(*this), t, true);
    }
    return t;
}

QString Field::valueText(const QVariant &value, bool displayText) const
{
    // Formats any value given by the caller by this field's rules, without running onGetText.
    return fieldtext::valueToText(*this, value, displayText);
}

QVariant Field::textToValue(const QString &text) const
{
    return fieldtext::textToValue(*this, text);
}

void Field::setText(const QString &text)
{
    setValue(textToValue(text));
}

bool Field::canModify() const
{
    // A field of a kind other than Data stays unmodifiable even while the dataset is editing.
    return m_dataset && m_dataset->isEditing() && !m_readOnly && m_kind == FieldKind::Data;
}

QStringList splitFieldNames(const QString &names)
{
    QStringList out;
    for (const QString &n : names.split(';', Qt::SkipEmptyParts)) {
        // Parts holding only spaces survive SkipEmptyParts, so each is tested again once trimmed:
        // "ID; ;NAME;" gives ID and NAME.
        const QString t = n.trimmed();
        if (!t.isEmpty())
            out << t;
    }
    return out;
}

Field *copyFieldDefinition(const Field &from, Dataset &into, FieldFormats formats)
{
    Field *c = into.addField(from.fieldName(), from.dataType(), from.kind(), from.size());
    // Without FieldFormats::Copy the new field keeps the scale that addField() gave it.
    if (formats == FieldFormats::Copy)
        c->setScale(from.scale());
    c->setRequired(from.isRequired());
    c->setReadOnly(from.isReadOnly());
    c->setVisible(from.isVisible());
    c->setDisplayLabel(from.displayLabel());
    // displayWidth() never returns an unset width, so the copy gets a fixed one: an Integer field
    // with no width of its own hands over 11.
    c->setDisplayWidth(from.displayWidth());
    c->setTag(from.tag());
    c->setComponentName(from.componentName());
    c->setUserData(from.userData());
    c->setEmptyAsNull(from.emptyAsNull());
    c->setEditMask(from.editMask());
    c->setKeyFields(from.keyFields());
    // Both fields then refer to the same lookup dataset; it is not duplicated.
    c->setLookupDataset(from.lookupDataset());
    c->setLookupKeyFields(from.lookupKeyFields());
    c->setLookupResultField(from.lookupResultField());
    c->onValidate = from.onValidate;
    c->onChange = from.onChange;
    c->onGetText = from.onGetText;
    return c;
}

} // namespace tolvana::data
