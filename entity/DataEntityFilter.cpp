// Searching and filtering an entity: locate and lookup on the open data, filters written into the
// statement's WHERE, and the count of the table's rows.
#include "entity/DataEntity.h"
#include "entity/SqlText.h"
#include "platform/data/ControlsDisabled.h"
#include "platform/data/DataError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"
#include "platform/sys/LogHook.h"

#include <QScopeGuard>
#include <cmath>

using namespace tolvana;
using data::DataError;

namespace {

// Turns pairs of field and value into searches on the open dataset or into conditions written in
// the query's own text. Filter picks missing operators, MakeFilter writes the conditions through
// typed and literal, and ApplyFilter puts them where placeFor says, noting in FApplied what went
// in so that ClearFilter can take the same text out. Locate and Lookup leave the statement alone
// and switch lookup calculation on, through a counter, when the fields need it. Count keeps a
// prepared statement of its own in FCnt and remakes it when the connection changes.
const QStringList &knownOperators()
{
    static const QStringList ops = {QStringLiteral("="),         QStringLiteral("<>"),
                                    QStringLiteral("!="),        QStringLiteral("<"),
                                    QStringLiteral(">"),         QStringLiteral("<="),
                                    QStringLiteral(">="),        QStringLiteral("LIKE"),
                                    QStringLiteral("NOT LIKE"),  QStringLiteral("STARTING WITH"),
                                    QStringLiteral("CONTAINING")};
    return ops;
}

// Covers both a variant without a value and one that has a type but holds a null.
bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

// Goes by the stored type: a string such as "45000" is no number here, so typed reads it as text.
bool isNumber(const QVariant &v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
        return true;
    default:
        return false;
    }
}

// A number given for a date, a time or a date-time is the system's date number: whole days since
// 30/12/1899, the fraction the time of day (the search controls give their dates so).
QVariant fromDateNumber(data::Field *field, const QVariant &value)
{
    using db::FieldType;
    const double number = value.toDouble();
    // Checked before the cast to qint64 below, which has no defined result for NaN or an infinite
    // number.
    if (!std::isfinite(number) || std::abs(number) > 3.0e6)
        throw DataError(QStringLiteral("«%1» no es una fecha válida para %2")
                            .arg(value.toString(), field->displayName()));
    // 45000.75 gives 45000 days, 15/03/2023, and 0.75 of a day, 18:00.
    const double days = std::floor(number);
    const QDate date = QDate(1899, 12, 30).addDays(qint64(days));
    // Rounding a fraction just under 1 can give 86400000, one past the last millisecond of a day
    // and so an invalid time; the bound holds it at 23:59:59.999.
    const QTime time = QTime::fromMSecsSinceStartOfDay(
        qBound(0, int(std::llround((number - days) * 86400000.0)), 86399999));
    switch (field->dataType()) {
    case FieldType::Date:
        return date;
    case FieldType::Time:
        return time;
    default:
        return db::wallClock(date, time);
    }
}

// Text is converted only for fields that aren't text themselves. What fits neither case passes
// unchanged, so literal still has to check the result.
QVariant typed(data::Field *field, const QVariant &value)
{
    if (field->isDateTime() && isNumber(value))
        return fromDateNumber(field, value);
    if (value.metaType().id() == QMetaType::QString && !field->isText())
        return field->textToValue(value.toString()); // DataError when it does not fit
    return value;
}

// The value written as a literal of the field's type, independent of the locale.
QString literal(data::Field *field, const QVariant &input)
{
    using db::FieldType;
    // Typing first lets one switch serve values given as text, as numbers or in their own type.
    // The messages quote input, which is what the caller gave.
    const QVariant v = typed(field, input);
    switch (field->dataType()) {
    case FieldType::Date: {
        const QDate d =
            v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (!d.isValid())
            throw DataError(QStringLiteral("«%1» no es una fecha válida para %2")
                                .arg(input.toString(), field->displayName()));
        return sqltext::quoted(d.toString(QStringLiteral("yyyy/MM/dd")));
    }
    case FieldType::Timestamp: {
        // A date is its midnight, even where a zone skips it.
        const QDateTime dt = db::wallClockOf(v);
        if (!dt.isValid())
            throw DataError(QStringLiteral("«%1» no es una fecha válida para %2")
                                .arg(input.toString(), field->displayName()));
        return sqltext::quoted(dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    case FieldType::Time: {
        const QTime t =
            v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        if (!t.isValid())
            throw DataError(QStringLiteral("«%1» no es una hora válida para %2")
                                .arg(input.toString(), field->displayName()));
        return sqltext::quoted(t.toString(QStringLiteral("HH:mm:ss")));
    }
    case FieldType::Boolean:
        return v.toBool() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case FieldType::SmallInt:
    case FieldType::Integer:
    case FieldType::BigInt:
    case FieldType::Float:
    case FieldType::Double:
    case FieldType::Numeric: {
        // Whole numbers don't go through a double: 9007199254740993 keeps its 16 digits here,
        // while the 15 digits used below would write 9.00719925474099e+15.
        const int id = v.metaType().id();
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt ||
            id == QMetaType::ULongLong || id == QMetaType::Short || id == QMetaType::Bool)
            return QString::number(v.toLongLong());
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw DataError(QStringLiteral("«%1» no es un número válido para %2")
                                .arg(input.toString(), field->displayName()));
        // Fifteen digits drop the binary noise of a double: 0.1 + 0.2 is written as 0.3.
        return QString::number(d, 'g', 15);
    }
    default:
        return sqltext::quoted(v.toString());
    }
}

// Where a filter goes into a statement's text, and what goes in with it.
struct FilterPlace
{
    // This position and close both count in the text as placeFor received it, before anything is
    // inserted.
    qsizetype at = -1;
    // With close set, this ends in the "(" that ClearFilter later pairs with its ")".
    QString inserted;
    // Where the ")" around a base condition with a top-level OR goes; -1: none.
    qsizetype close = -1;
};

FilterPlace placeFor(const QString &text, const QString &Filter)
{
    using sqltext::findKeyword;
    FilterPlace place;
    const qsizetype where = findKeyword(text, QStringLiteral("WHERE"));
    if (where >= 0) {
        // The new condition goes first. A base condition with a top-level OR is put in brackets,
        // so "a AND b OR c" cannot let rows of c through.
        const qsizetype afterWord = where + 5;
        // A blank after WHERE is reused; with a line break there instead, the inserted text brings
        // its own blank.
        const bool blank = afterWord < text.size() && text[afterWord] == QLatin1Char(' ');
        place.at = blank ? afterWord + 1 : afterWord;
        const QStringList ends = {QStringLiteral("GROUP"),  QStringLiteral("ORDER"),
                                  QStringLiteral("HAVING"), QStringLiteral("UNION"),
                                  QStringLiteral("PLAN"),   QStringLiteral("ROWS")};
        qsizetype end = findKeyword(text, ends, place.at);
        if (end < 0)
            end = text.size();
        const bool bracketed = findKeyword(text, QStringLiteral("OR"), place.at, end) >= 0;
        // endOfCode keeps the bracket out of a trailing comment, where it would close nothing.
        if (bracketed)
            place.close = sqltext::endOfCode(text, place.at, end);
        // With "c = 3" as Filter, "WHERE a = 1 OR b = 2" becomes "WHERE c = 3 AND (a = 1 OR b =
        // 2)". Filter itself goes in bare, so one with a top-level OR has to bring its own
        // brackets.
        place.inserted = (blank ? QString() : QStringLiteral(" ")) + Filter +
                         QStringLiteral(" AND ") + (bracketed ? QStringLiteral("(") : QString());
        return place;
    }
    // GROUP is looked for first because it precedes ORDER in a statement that has both.
    qsizetype at = findKeyword(text, QStringLiteral("GROUP"));
    if (at < 0)
        at = findKeyword(text, QStringLiteral("ORDER"));
    if (at >= 0) {
        // Before the keyword, with a blank of its own on each side.
        place.at = at;
        place.inserted = QStringLiteral(" WHERE ") + Filter + QStringLiteral(" ");
    } else {
        // After the last of the statement's code: never inside a trailing comment.
        place.at = sqltext::endOfCode(text, 0, text.size());
        place.inserted = QStringLiteral(" WHERE ") + Filter;
    }
    return place;
}

} // namespace

// ---------------------------------------------------------------- locate and lookup

bool TDataEntity::CheckLookup(TFieldMatchList &Matches)
{
    for (int i = 0; i < Matches.Count(); ++i) {
        data::Field *f = Matches.getField(i);
        // A match without a field object is looked up by name; a name that Query doesn't know is
        // passed over.
        if (!f)
            f = Query->findField(Matches.Strings(i));
        if (f && f->kind() != data::FieldKind::Data)
            return true;
    }
    return false;
}

// A count and not a flag, so nested users don't switch each other off: each true needs its own
// false, and a surplus false at 0 is ignored.
void TDataEntity::setCalcularLookups(bool Value)
{
    if (Value)
        ++FDoCalcLookups;
    else if (FDoCalcLookups > 0)
        --FDoCalcLookups;
}

bool TDataEntity::Locate(TFieldMatchList &Matches)
{
    if (Matches.Count() == 0)
        return false;
    // The caller's own list is cut down to the fields in the sort, which can leave nothing to
    // search. Going backwards keeps the remaining indexes valid after Delete.
    if (FForceInSort)
        for (int i = Matches.Count() - 1; i >= 0; --i)
            if (FieldInSort(Matches.getField(i)) == 0)
                Matches.Delete(i);
    return Matches.Count() > 0 && DoLocate(Matches);
}

bool TDataEntity::DoLocate(TFieldMatchList &Matches)
{
    return locateIn(*Query, Matches);
}

bool TDataEntity::locateIn(data::Dataset &DataSet, TFieldMatchList &Matches)
{
    // False when the calculation is already on, so the guard below undoes only what this call did,
    // also when locate throws.
    const bool calc = !CalcularLookups() && CheckLookup(Matches);
    if (calc)
        setCalcularLookups(true);
    const auto restore = qScopeGuard([this, calc] {
        if (calc)
            setCalcularLookups(false);
    });
    data::ControlsDisabled hold(&DataSet);
    QStringList names;
    QVariantList values;
    for (int i = 0; i < Matches.Count(); ++i) {
        names << Matches.getFieldName(i);
        values << Matches.getValue(i);
    }
    // The value follows the names joined by ";": a single one goes bare, several go as a list in
    // the same order.
    const QVariant v = values.size() == 1 ? values.first() : QVariant(values);
    return DataSet.locate(names.join(';'), v,
                          data::locate::CaseInsensitive | data::locate::PartialKey);
}

bool TDataEntity::Lookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    if (Matches.Count() == 0)
        return false;
    resolveLookupConditions(Matches);
    return DoLookup(Matches, Results);
}

bool TDataEntity::DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    return lookupIn(*Query, Matches, Results);
}

bool TDataEntity::lookupIn(data::Dataset &DataSet, TFieldMatchList &Matches,
                           TFieldMatchList &Results)
{
    // Unlike locateIn, this looks at Results, since those are the fields whose values have to be
    // calculated for the row found.
    const bool calc = !CalcularLookups() && CheckLookup(Results);
    if (calc)
        setCalcularLookups(true);
    const auto restore = qScopeGuard([this, calc] {
        if (calc)
            setCalcularLookups(false);
    });
    QStringList names, results;
    QVariantList values;
    for (int i = 0; i < Matches.Count(); ++i) {
        names << Matches.getFieldName(i);
        values << Matches.getValue(i);
    }
    for (int i = 0; i < Results.Count(); ++i)
        results << Results.getFieldName(i);
    if (results.isEmpty())
        return false;
    const QVariant key = values.size() == 1 ? values.first() : QVariant(values);
    const QVariant found = DataSet.lookup(names.join(';'), key, results.join(';'));
    // Returns before Results is touched, so it keeps the values it had.
    if (isNull(found) || (found.metaType().id() == QMetaType::Bool && !found.toBool()))
        return false;
    if (results.size() > 1 && found.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = found.toList();
        // Values come in the order of the joined names; stopping at the shorter of the two keeps
        // both indexes in range.
        for (int i = 0; i < list.size() && i < Results.Count(); ++i)
            Results.setValue(i, list[i]);
    } else {
        Results.setValue(0, found);
    }
    return true;
}

// ---------------------------------------------------------------- filters

void TDataEntity::Filter(TFieldMatchList &Matches, bool Add)
{
    for (int i = 0; i < Matches.Count(); ++i) {
        data::Field *f = Matches.getField(i);
        // Strings equal to the field's name means no operator was chosen yet; an entry that has
        // one is left alone.
        if (!f || Matches.Strings(i) != f->fieldName())
            continue;
        const QString text = Matches.getValue(i).toString();
        const bool like = f->isText() && (text.contains('%') || text.contains('?'));
        // The operator takes the place of the name, because MakeFilter reads this text as the
        // operator.
        Matches.setStrings(i, like ? QStringLiteral("LIKE") : QStringLiteral("="));
    }
    DoFilter(Matches, Add);
}

void TDataEntity::MakeFilter(TFieldMatchList &Matches, QList<QPair<QString, QVariant>> &Values,
                             QString &Text)
{
    // Built in locals and handed over at the end, so a condition that throws leaves Text and
    // Values untouched.
    QString text;
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < Matches.Count(); ++i) {
        data::Field *f = Matches.getField(i);
        if (!f)
            throw DataError(
                QStringLiteral("La condición «%1» no tiene campo").arg(Matches.Strings(i)));
        // The name goes into the SQL unquoted and has to be a real column for WHERE to test it, so
        // fields of another kind are refused too.
        if (!sqltext::isPlainIdentifier(f->fieldName()) || f->kind() != data::FieldKind::Data)
            throw DataError(
                QStringLiteral("No se puede filtrar por el campo «%1»").arg(f->displayName()));
        const QString op = Matches.Strings(i).trimmed().toUpper();
        // The operator is written into the SQL as it stands, so it has to be one of the list; "
        // like " passes, once trimmed and in capitals.
        if (!knownOperators().contains(op))
            throw DataError(QStringLiteral("Operador no válido: «%1»").arg(Matches.Strings(i)));
        const QVariant v = Matches.getValue(i);
        // In SQL a comparison with NULL is never true, so a null value needs a test of its own:
        // "=" gives IS NULL and "<>" gives IS NOT NULL.
        if (isNull(v)) {
            text += f->fieldName() + (op == QLatin1String("=") || op == QLatin1String("LIKE")
                                          ? QStringLiteral(" IS NULL")
                                          : QStringLiteral(" IS NOT NULL"));
        } else {
            text += f->fieldName() + QLatin1Char(' ') + op + QLatin1Char(' ') + literal(f, v);
            // What a new row takes from the filter: values the condition admits, never one it
            // excludes.
            if (op.contains('=') && op != QLatin1String("!="))
                values.append({f->fieldName(), typed(f, v)});
        }
        text += QStringLiteral(" AND ");
    }
    // Takes "AND " off the end and leaves one blank: "A = 1 AND " becomes "A = 1 ". An empty list
    // leaves the text empty.
    text.chop(4);
    Text = text;
    Values = values;
}

void TDataEntity::DoFilter(TFieldMatchList &Matches, bool Add)
{
    QList<QPair<QString, QVariant>> values;
    QString text;
    MakeFilter(Matches, values, text);
    // ApplyFilter takes the old filter out of the statement, so the old condition has to travel
    // inside the new text: B = 2 added to A = 1 gives "(B = 2 ) AND (A = 1 )".
    if (Add && !FCurrentFilter.isEmpty())
        text = QStringLiteral("(") + text + QStringLiteral(") AND (") + FCurrentFilter +
               QStringLiteral(")");
    // A filter the database refuses leaves the previous one in place, and it stays the current one.
    ApplyFilter(text, Query, FCurrentFilter);
    FCurrentFilter = text;
    FCurrentFilters = values;
}

void TDataEntity::ApplyFilter(const QString &Filter, data::Query *Q, const QString &Old)
{
    // Also sends the ClearFilter call below straight to its work on the text, instead of closing
    // and opening Q again.
    data::ControlsDisabled hold(Q);
    const bool wasOpen = Q->isActive();
    // Taken before the close, which loses the current row.
    const data::Bookmark position = wasOpen ? Q->bookmark() : data::Bookmark();
    const QStringList previous = Q->sql();
    const auto recorded = FApplied.constFind(Q);
    const bool hadRecord = recorded != FApplied.constEnd();
    // Copied, since ClearFilter and the insert below change the map that recorded points into.
    const AppliedFilter previousRecord = hadRecord ? *recorded : AppliedFilter();
    // A query that came in closed stays closed, so its new text isn't tried until someone opens
    // it.
    auto reopen = [&] {
        if (!wasOpen)
            return;
        Q->open();
        if (!Q->isEmpty() && position.isValid())
            Q->gotoBookmark(position);
    };
    try {
        if (wasOpen)
            Q->close();
        // The old filter has to go before placeFor runs, or the new position would count in a text
        // about to change.
        if (!Old.isEmpty())
            ClearFilter(Old, Q);
        QString text = Q->sqlText();
        const FilterPlace place = placeFor(text, Filter);
        // The bracket goes in first: it sits further along, so place.at still points to the right
        // spot.
        if (place.close >= 0)
            text.insert(place.close, QLatin1Char(')'));
        text.insert(place.at, place.inserted);
        Q->setSqlText(text);
        AppliedFilter applied;
        applied.filter = Filter;
        applied.at = place.at;
        applied.inserted = place.inserted;
        applied.bracketed = place.close >= 0;
        // Recorded before the reopening, where a refused statement throws; the handler below then
        // puts the former record back.
        FApplied.insert(Q, applied);
        reopen();
    } catch (...) {
        // The statement that worked comes back, so the entity is open on it again and no later
        // filter is added to a statement the database refuses.
        try {
            Q->close();
            Q->setSql(previous);
            if (hadRecord)
                FApplied.insert(Q, previousRecord);
            else
                FApplied.remove(Q);
            reopen();
        } catch (const std::exception &e) {
            // A failure while restoring is only logged, so the throw below still passes on the
            // first error.
            sys::logFailure(clase(), QString::fromUtf8(e.what()));
        }
        throw;
    }
}

void TDataEntity::ClearFilter(const QString &Filter, data::Query *Q)
{
    // With controls enabled, the method closes the query and calls itself with them disabled. A
    // caller that has already disabled them has to close and reopen Q itself.
    if (!Q->controlsDisabled()) {
        data::ControlsDisabled hold(Q);
        const bool wasOpen = Q->isActive();
        Q->close();
        ClearFilter(Filter, Q);
        if (wasOpen)
            Q->open();
        return;
    }
    QString text = Q->sqlText();
    // What this entity put in, taken out exactly (near where it went, other conditions may have
    // moved it since).
    const auto it = FApplied.constFind(Q);
    // The record serves only for the same filter text; for another it stays in the map and the
    // textual way is taken.
    if (it != FApplied.constEnd() && it->filter == Filter) {
        const AppliedFilter applied = *it;
        FApplied.remove(Q);
        qsizetype best = -1;
        // The occurrence nearest the recorded place wins: recorded at 40 and found at 12 and 47,
        // it is 47.
        for (qsizetype p = text.indexOf(applied.inserted); p >= 0;
             p = text.indexOf(applied.inserted, p + 1))
            if (best < 0 || qAbs(p - applied.at) < qAbs(best - applied.at))
                best = p;
        const qsizetype at = best;
        if (at >= 0) {
            // The inserted text ends in its "(", so the search for the partner starts from its
            // last character.
            const qsizetype close =
                applied.bracketed ? sqltext::matchingBracket(text, at + applied.inserted.size() - 1)
                                  : -1;
            // Without its closing bracket nothing is cut here, since taking out one of the pair
            // would break the statement.
            if (!applied.bracketed || close >= 0) {
                // The far end is removed first, so at stays right for the second removal.
                if (close >= 0)
                    text.remove(close, 1);
                text.remove(at, applied.inserted.size());
                Q->setSqlText(text);
                return;
            }
        }
    }
    // A filter this entity did not record: the textual way.
    const qsizetype found = text.indexOf(Filter);
    if (found < 0)
        return;
    text.remove(found, Filter.size());
    // Taken after the removal, so its positions match the shortened text.
    const QString upper = sqltext::upperSamePositions(text);
    const qsizetype w = sqltext::findKeyword(text, QStringLiteral("WHERE"));
    if (w < 0) {
        Q->setSqlText(text);
        return;
    }
    const qsizetype andAt = upper.indexOf(QLatin1String(" AND"), w);
    if (andAt >= 0) {
        // Nothing between WHERE and AND means the filter came first: "WHERE A = 1 AND B = 2" has
        // become "WHERE  AND B = 2", and the five characters " AND " go, leaving "WHERE B = 2".
        if (upper.mid(w + 5, andAt - (w + 5)).trimmed().isEmpty())
            text.remove(found, andAt + 4 + 1 - found);
        else
            text.remove(found, 4);
    }
    const qsizetype w2 = sqltext::findKeyword(text, QStringLiteral("WHERE"));
    if (w2 >= 0) {
        // A WHERE with no condition left is invalid SQL. At the end of the text it is cut here;
        // before ORDER, GROUP or HAVING it is removed below, up to that keyword.
        if (text.mid(w2).trimmed().compare(QLatin1String("WHERE"), Qt::CaseInsensitive) == 0) {
            text.truncate(w2);
        } else {
            const qsizetype next = sqltext::findKeyword(
                text, {QStringLiteral("ORDER"), QStringLiteral("GROUP"), QStringLiteral("HAVING")},
                w2);
            if (next >= 0 && text.mid(w2 + 5, next - (w2 + 5)).trimmed().isEmpty())
                text.remove(w2, next - w2);
        }
    }
    Q->setSqlText(text);
}

void TDataEntity::ClearFilter()
{
    if (FCurrentFilter.isEmpty())
        return;
    FCurrentFilters.clear();
    // FCurrentFilter is the text to look for, so it is emptied only afterwards; if the removal
    // throws, it still names the filter.
    ClearFilter(FCurrentFilter, Query);
    FCurrentFilter.clear();
}

// ---------------------------------------------------------------- count

int TDataEntity::Count()
{
    if (!Query->hasDatabase())
        throw DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
    db::Database *database = Query->database();
    db::Transaction *transaction = Query->transaction();
    // The query's text is read on the first call; later calls reuse the prepared count, which a
    // change of filter doesn't affect.
    if (!FCnt) {
        const QString text = Query->sqlText();
        const DataError refused(QStringLiteral("No se puede contar %1").arg(nombre()));
        const qsizetype from = sqltext::findKeyword(text, QStringLiteral("FROM"));
        if (from < 0)
            throw refused;
        // The main table: the first name after the statement's own FROM.
        const sqltext::Token table = sqltext::tokenAt(text, sqltext::nextCode(text, from + 4));
        if (table.kind != sqltext::Token::Word && table.kind != sqltext::Token::Name)
            throw refused;
        const QString name = text.mid(table.start, table.end - table.start);
        auto statement = std::make_unique<db::Statement>(*database, *transaction);
        // Counts the rows of the main table whatever the query's WHERE or joins: "FROM personas p
        // WHERE p.id = 5" gives "SELECT COUNT(*) FROM PERSONAS". A name that isn't a plain word
        // keeps its case.
        statement->prepare(QStringLiteral("SELECT COUNT(*) FROM ") +
                           (table.kind == sqltext::Token::Word ? name.toUpper() : name));
        // Stored only once prepare has succeeded, so a refused statement doesn't stay in FCnt.
        FCnt = std::move(statement);
    } else if (FCnt->database() != database || FCnt->transaction() != transaction) {
        // The entity was given another connection: the same count, made there.
        auto statement = std::make_unique<db::Statement>(*database, *transaction);
        statement->prepare(FCnt->sql());
        FCnt = std::move(statement);
    }
    // The count runs in the query's own transaction, which may have ended since the last call.
    transaction->ensureActive();
    // Closing the connection (a restore, a switch of database) released what was prepared on it.
    if (!FCnt->isPrepared())
        FCnt->prepare(FCnt->sql());
    FCnt->execute();
    // The value is read before the cursor closes; no row gives 0.
    const int n = FCnt->fetch() ? FCnt->value(0).toInt() : 0;
    FCnt->closeCursor();
    return n;
}
