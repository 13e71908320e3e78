#pragma once

#include "platform/db/FieldType.h"
#include "platform/platform_global.h"

#include <QDate>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QWidget>
#include <functional>

namespace tolvana::data {

class Dataset;

enum class FieldKind {
    Data,       // a column of the result
    Calculated, // set by the dataset's calculated-fields handler
    Lookup,     // the result field of a row of another dataset, found by key
};

// One field of a dataset. Values are QVariant: an invalid QVariant is NULL. Text written to a field
// converts to its type; empty text is stored as NULL.
//
// Event handlers are plain assignable functions: a caller can read the current one, keep it, put
// its own in place (calling the kept one from inside if it wants the chain) and restore it later.
class TOLVANA_PLATFORM_EXPORT Field
{
public:
    // Runs with the new value already in place; throwing (Abort included) refuses the value and
    // puts the old one back.
    using ValidateHandler = std::function<void(Field &)>;
    using ChangeHandler = std::function<void(Field &)>;
    // Gives the text shown for the field; displayText is true for display, false for editing.
    using GetTextHandler = std::function<void(Field &, QString &text, bool displayText)>;

    Field(Dataset *dataset, const QString &fieldName, db::FieldType type,
          FieldKind kind = FieldKind::Data);
    virtual ~Field();
    Field(const Field &) = delete;
    Field &operator=(const Field &) = delete;

    Dataset *dataset() const { return m_dataset; }
    int index() const;

    QString fieldName() const { return m_fieldName; }
    // The label shown to users; falls back to the field name.
    QString displayLabel() const { return m_displayLabel; }
    void setDisplayLabel(const QString &label) { m_displayLabel = label; }
    QString displayName() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    QString componentName() const { return m_componentName; }
    void setComponentName(const QString &name) { m_componentName = name; }

    db::FieldType dataType() const { return m_type; }
    void setDataType(db::FieldType type) { m_type = type; }
    bool isText() const;
    bool isNumeric() const;
    bool isDateTime() const;
    FieldKind kind() const { return m_kind; }
    void setKind(FieldKind kind) { m_kind = kind; }
    bool isCalculated() const { return m_kind != FieldKind::Data; }

    bool isRequired() const { return m_required; }
    void setRequired(bool required) { m_required = required; }
    bool isReadOnly() const { return m_readOnly; }
    void setReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool isVisible() const { return m_visible; }
    void setVisible(bool visible) { m_visible = visible; }
    // Characters for text fields; 0 otherwise.
    int size() const { return m_size; }
    void setSize(int size) { m_size = size; }
    int scale() const { return m_scale; }
    void setScale(int scale) { m_scale = scale; }
    // Width in characters for grids and editors.
    int displayWidth() const;
    void setDisplayWidth(int width) { m_displayWidth = width; }
    // A free integer (the entities keep a field's sort direction here).
    int tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }
    // Anything else a layer above wants to hang on the field.
    QVariant userData() const { return m_userData; }
    void setUserData(const QVariant &data) { m_userData = data; }
    // The mask an editor puts over the field's editing text, in the system's notation
    // (platform/ui/EditMask.h); empty for none. What is typed is still checked by the field.
    QString editMask() const { return m_editMask; }
    void setEditMask(const QString &mask) { m_editMask = mask; }
    bool emptyAsNull() const { return m_emptyAsNull; }
    void setEmptyAsNull(bool on) { m_emptyAsNull = on; }

    // Lookup fields: the key fields of this dataset (";" list) matched against the lookup
    // dataset's key fields, whose result field is shown.
    Dataset *lookupDataset() const;
    void setLookupDataset(Dataset *dataset);
    QString lookupKeyFields() const { return m_lookupKeyFields; }
    void setLookupKeyFields(const QString &fields) { m_lookupKeyFields = fields; }
    QString lookupResultField() const { return m_lookupResultField; }
    void setLookupResultField(const QString &field) { m_lookupResultField = field; }
    QString keyFields() const { return m_keyFields; }
    void setKeyFields(const QString &fields) { m_keyFields = fields; }

    // The editor bound to the field, to move the focus there.
    QWidget *focusControl() const { return m_focusControl; }
    void setFocusControl(QWidget *control) { m_focusControl = control; }
    bool focusControlHasFocus() const;
    void focusInControl(); // a control that cannot take the focus is ignored

    // Values.
    QVariant value() const;
    void setValue(const QVariant &value);
    // The value when the record was read (before any change not yet applied). Invalid for a row
    // that was inserted and not yet applied: hasOldValue() tells it from NULL.
    QVariant oldValue() const;
    bool hasOldValue() const;
    bool isNull() const { return !value().isValid() || value().isNull(); }
    void clear() { setValue(QVariant()); }

    QString asString() const;
    void setAsString(const QString &text) { setText(text); }
    qint64 asInteger() const;
    double asFloat() const;
    QDate asDate() const;
    QDateTime asDateTime() const;
    bool asBoolean() const;

    // Text for editing and for display, through the get-text handler when one is set.
    QString text() const;
    QString displayText() const;
    // Converts and stores the text; throws DataError naming the field when it does not convert.
    void setText(const QString &text);
    // The text of any value of this field's type, for display or for editing (no get-text handler).
    QString valueText(const QVariant &value, bool displayText) const;
    // Converts text to a value of this field's type without storing it.
    QVariant textToValue(const QString &text) const;
    // A field the user may change now: the dataset is editing and the field is not read-only.
    bool canModify() const;

    ValidateHandler onValidate;
    ChangeHandler onChange;
    GetTextHandler onGetText;

private:
    friend class Dataset;
    void detachDataset() { m_dataset = nullptr; }

    Dataset *m_dataset;
    int m_slot = -1; // where the dataset keeps this field's value in a row
    QString m_fieldName;
    QString m_displayLabel;
    QString m_componentName;
    QString m_editMask;
    db::FieldType m_type;
    FieldKind m_kind;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_emptyAsNull = true;
    int m_size = 0;
    int m_scale = 0;
    int m_displayWidth = 0;
    int m_tag = 0;
    QVariant m_userData;
    QPointer<Dataset> m_lookupDataset;
    QString m_lookupKeyFields;
    QString m_lookupResultField;
    QString m_keyFields;
    QPointer<QWidget> m_focusControl;
};

// The names of a ";"-separated list of fields, trimmed, empty ones left out.
TOLVANA_PLATFORM_EXPORT QStringList splitFieldNames(const QString &names);

// Whether a field's copy takes its number format (the scale) too. A dataset that copies another's
// fields takes it; the fields an in-memory entity takes from its lookup query do not, so their
// numbers show as the calculation leaves them.
enum class FieldFormats { Copy, Leave };

// Adds to `into` a field defined as `from`: kind, type, size, flags, texts, lookup settings and
// handlers. The value is not copied.
TOLVANA_PLATFORM_EXPORT Field *copyFieldDefinition(const Field &from, Dataset &into,
                                                   FieldFormats formats = FieldFormats::Copy);

} // namespace tolvana::data
