#pragma once

#include "entity/quorel_global.h"

#include <QList>
#include <QString>
#include <QVariant>

namespace tolvana::data {
class Field;
}

// One condition of a search or filter: a field (may be none) and a value (invalid: NULL).
class QUOREL_EXPORT TFieldMatch
{
public:
    tolvana::data::Field *Field = nullptr;
    QVariant Value;
};

// The conditions of every locate, lookup and filter call: each item has a text (a field name, or an
// operator such as "=", "LIKE", ">=") and its TFieldMatch, which the list owns.
class QUOREL_EXPORT TFieldMatchList
{
public:
    TFieldMatchList() = default;
    TFieldMatchList(const TFieldMatchList &other) = default;
    TFieldMatchList &operator=(const TFieldMatchList &other) = default;

    int Count() const { return m_items.size(); }
    QString Strings(int Index) const { return m_items.value(Index).text; }
    void setStrings(int Index, const QString &Text);

    void Add(const QString &Name, const QVariant &Value);
    void Add(tolvana::data::Field *Field, const QVariant &Value);
    void Add(tolvana::data::Field *Field, const QString &Text, const QVariant &Value);
    void Add(const QString &Name);
    void Insert(int Index, const QString &Name, const QVariant &Value);
    void Insert(int Index, tolvana::data::Field *Field, const QVariant &Value);
    void Insert(int Index, tolvana::data::Field *Field, const QString &Text, const QVariant &Value);
    void Insert(int Index, const QString &Name);
    void Clear() { m_items.clear(); }
    void Delete(int Index);

    tolvana::data::Field *getField(int Index) const;
    // The field's name when the item has a field, else the item's text.
    QString getFieldName(int Index) const;
    QVariant getValue(int Index) const;
    // Sets the field and makes the item's text its name (an operator text is lost).
    void setField(int Index, tolvana::data::Field *Field);
    void setValue(int Index, const QVariant &Value);

private:
    struct Item
    {
        QString text;
        TFieldMatch match;
    };
    void insertItem(int Index, const QString &Text, tolvana::data::Field *Field,
                    const QVariant &Value);
    QList<Item> m_items;
};
