/*
 * Keeps an ordered list of conditions, each with a text, an optional field and a value. The Add
 * and Insert forms all end in insertItem, Add with the current count as position. Reading outside
 * the list gives null or an empty value, and changing or deleting there does nothing.
 */
#include "entity/FieldMatchList.h"

#include "platform/data/Field.h"

void TFieldMatchList::insertItem(int Index, const QString &Text, tolvana::data::Field *Field,
                                 const QVariant &Value)
{
    Item item;
    item.text = Text;
    item.match.Field = Field;
    item.match.Value = Value;
    // The position is brought into range instead of being refused: in a list of 3 items, 9 appends
    // and -2 inserts at the front.
    m_items.insert(qBound(0, Index, int(m_items.size())), item);
}

void TFieldMatchList::setStrings(int Index, const QString &Text)
{
    if (Index >= 0 && Index < m_items.size())
        m_items[Index].text = Text;
}

void TFieldMatchList::Add(const QString &Name, const QVariant &Value)
{
    insertItem(Count(), Name, nullptr, Value);
}

void TFieldMatchList::Add(tolvana::data::Field *Field, const QVariant &Value)
{
    // The name is copied as the item's text at this moment; a null field gives an item with an
    // empty text.
    insertItem(Count(), Field ? Field->fieldName() : QString(), Field, Value);
}

void TFieldMatchList::Add(tolvana::data::Field *Field, const QString &Text, const QVariant &Value)
{
    insertItem(Count(), Text, Field, Value);
}

void TFieldMatchList::Add(const QString &Name)
{
    insertItem(Count(), Name, nullptr, QVariant());
}

void TFieldMatchList::Insert(int Index, const QString &Name, const QVariant &Value)
{
    insertItem(Index, Name, nullptr, Value);
}

void TFieldMatchList::Insert(int Index, tolvana::data::Field *Field, const QVariant &Value)
{
    insertItem(Index, Field ? Field->fieldName() : QString(), Field, Value);
}

void TFieldMatchList::Insert(int Index, tolvana::data::Field *Field, const QString &Text,
                             const QVariant &Value)
{
    insertItem(Index, Text, Field, Value);
}

void TFieldMatchList::Insert(int Index, const QString &Name)
{
    insertItem(Index, Name, nullptr, QVariant());
}

void TFieldMatchList::Delete(int Index)
{
    if (Index >= 0 && Index < m_items.size())
        m_items.removeAt(Index);
}

tolvana::data::Field *TFieldMatchList::getField(int Index) const
{
    return Index >= 0 && Index < m_items.size() ? m_items[Index].match.Field : nullptr;
}

QString TFieldMatchList::getFieldName(int Index) const
{
    if (Index < 0 || Index >= m_items.size())
        return QString();
    const Item &item = m_items[Index];
    // The name is read through the stored pointer, so a field must still exist when its item is
    // asked for it.
    return item.match.Field ? item.match.Field->fieldName() : item.text;
}

QVariant TFieldMatchList::getValue(int Index) const
{
    return Index >= 0 && Index < m_items.size() ? m_items[Index].match.Value : QVariant();
}

void TFieldMatchList::setField(int Index, tolvana::data::Field *Field)
{
    if (Index < 0 || Index >= m_items.size())
        return;
    m_items[Index].match.Field = Field;
    // A null field empties the text as well, so the item keeps only its value.
    m_items[Index].text = Field ? Field->fieldName() : QString();
}

void TFieldMatchList::setValue(int Index, const QVariant &Value)
{
    if (Index >= 0 && Index < m_items.size())
        m_items[Index].match.Value = Value;
}
