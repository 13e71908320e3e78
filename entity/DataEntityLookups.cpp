// The entity's side of its lookups: the descriptors, their wiring, computed descriptions, the
// lookup query that follows the main one, and searches by description.
#include "entity/DataEntity.h"
#include "entity/EntityLookup.h"
#include "platform/sys/LogHook.h"
#include "platform/text/Cp1252.h"

using namespace tolvana;

TEntityLookup *TDataEntity::NewLookupData()
{
    return new TEntityLookup(this);
}

void TDataEntity::LookupData(int, data::Field *&CodeField, data::Field *&DescriptionField,
                             QString &LookupClase, QString &LookupKeyName,
                             QString &LookupDescriptionName)
{
    CodeField = nullptr;
    DescriptionField = nullptr;
    LookupClase.clear();
    LookupKeyName.clear();
    LookupDescriptionName.clear();
}

TEntityLookup *TDataEntity::getLData(int Index) const
{
    return Index >= 0 && Index < FLookups.size() ? FLookups[Index] : nullptr;
}

TEntityLookup *TDataEntity::getFieldLookup(const data::Field *Field) const
{
    return FLookupFields.value(Field, nullptr);
}

void TDataEntity::freeLookups()
{
    FLookupFields.clear();
    FCalcLookups = false;
    // From the last: a dependent lookup still finds the lookup it follows while it lets go of it.
    while (!FLookups.isEmpty())
        delete FLookups.takeLast();
}

void TDataEntity::SetLookupData()
{
    if (Active())
        Close();
    FCalcLookups = false;
    FLookupFields.clear();
    for (int i = 0; i < FLookups.size(); ++i) {
        TEntityLookup *lookup = FLookups[i];
        lookup->describe(i);
        lookup->PrepararValidacion();
        data::Field *description = lookup->getField(lmMain, 1);
        if (!description)
            continue;
        if (description->kind() == data::FieldKind::Calculated)
            FCalcLookups = true;
        if (description->kind() == data::FieldKind::Lookup) {
            if (TDataEntity *source = lookup->getEntity(lmChild)) {
                if (description->lookupDataset() != source->Query)
                    description->setLookupDataset(source->Query);
            } else {
                description->setKind(data::FieldKind::Calculated);
                description->setLookupKeyFields(QString());
                description->setLookupResultField(QString());
            }
        }
        if (description->kind() == data::FieldKind::Calculated) {
            description->onGetText = [this](data::Field &field, QString &text, bool display) {
                GetLookupText(field, text, display);
            };
            FLookupFields.insert(description, lookup);
        }
    }
}

void TDataEntity::GetLookupText(data::Field &Sender, QString &Text, bool DisplayText)
{
    Text.clear();
    if (!DisplayText || FInCalc || !FCalcLookups || !CalcularLookups() || !Sender.isVisible())
        return;
    TEntityLookup *lookup = FLookupFields.value(&Sender, nullptr);
    if (!lookup)
        return;
    FInCalc = true;
    try {
        // Shown in this field, the description is cut to the field's size as a stored value
        // would be (a full name of 82 characters in a field of 60).
        Text = text::cutToLength(lookup->lookupText(), Sender.size());
    } catch (const std::exception &e) {
        // A description that cannot be had shows empty; painting goes on.
        sys::logFailure(clase(), QString::fromUtf8(e.what()));
    }
    FInCalc = false;
}

bool TDataEntity::ShowLookups() const
{
    return QLookup->masterSource() && FShowingLookups;
}

void TDataEntity::setShowLookups(bool Value)
{
    if (!QLookup->masterSource()) {
        FShowingLookups = false;
        return;
    }
    FShowingLookups = Value;
    if (Value) {
        // Without a database it opens with Query, once the broker gave it one.
        if (!QLookup->isActive() && QLookup->hasDatabase())
            QLookup->open();
    } else if (QLookup->isActive()) {
        QLookup->close();
    }
}

void TDataEntity::resolveLookupConditions(TFieldMatchList &Matches)
{
    for (int i = 0; i < Matches.Count(); ++i) {
        data::Field *field = Matches.getField(i);
        if (!field)
            field = Query->findField(Matches.getFieldName(i));
        if (!field || !field->isCalculated())
            continue;
        for (TEntityLookup *lookup : std::as_const(FLookups)) {
            data::Field *code = lookup->getField(lmMain, 0);
            data::Field *description = lookup->getField(lmMain, 1);
            if (!code || !description ||
                description->fieldName().compare(field->fieldName(), Qt::CaseInsensitive) != 0)
                continue;
            Matches.setValue(i, lookup->keyForDescription(Matches.getValue(i)));
            Matches.setField(i, code);
            break;
        }
    }
}
