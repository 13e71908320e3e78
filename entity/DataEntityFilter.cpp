// Searching and filtering an entity: locate and lookup on the open data, filters written into the
// statement's WHERE, and the count of the table's rows.
#include "entity/DataEntity.h"
#include "platform/data/ControlsDisabled.h"
#include "entity/SqlText.h"
#include "platform/data/DataError.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "platform/db/WallClock.h"

using namespace tolvana;
using data::DataError;

namespace {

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

bool isNull(const QVariant &v)
{
    return !v.isValid() || v.isNull();
}

QVariant typed(data::Field *field, const QVariant &value)
{
    if (value.metaType().id() == QMetaType::QString && !field->isText())
        return field->textToValue(value.toString()); // DataError when it does not fit
    return value;
}

// The value written as a literal of the field's type, independent of the locale.
QString literal(data::Field *field, const QVariant &input)
{
    using db::FieldType;
    const QVariant v = typed(field, input);
    switch (field->dataType()) {
    case FieldType::Date: {
        const QDate d = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().date() : v.toDate();
        if (!d.isValid())
            throw DataError(QStringLiteral("«%1» no es una fecha válida para %2").arg(input.toString(), field->displayName()));
        return sqltext::quoted(d.toString(QStringLiteral("yyyy/MM/dd")));
    }
    case FieldType::Timestamp: {
        // A date is its midnight, even where a zone skips it.
        const QDateTime dt = db::wallClockOf(v);
        if (!dt.isValid())
            throw DataError(QStringLiteral("«%1» no es una fecha válida para %2").arg(input.toString(), field->displayName()));
        return sqltext::quoted(dt.toString(QStringLiteral("yyyy/MM/dd HH:mm:ss")));
    }
    case FieldType::Time: {
        const QTime t = v.metaType().id() == QMetaType::QDateTime ? v.toDateTime().time() : v.toTime();
        if (!t.isValid())
            throw DataError(QStringLiteral("«%1» no es una hora válida para %2").arg(input.toString(), field->displayName()));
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
        const int id = v.metaType().id();
        if (id == QMetaType::Int || id == QMetaType::LongLong || id == QMetaType::UInt || id == QMetaType::ULongLong ||
            id == QMetaType::Short || id == QMetaType::Bool)
            return QString::number(v.toLongLong());
        bool ok = false;
        const double d = v.toDouble(&ok);
        if (!ok || !std::isfinite(d))
            throw DataError(QStringLiteral("«%1» no es un número válido para %2").arg(input.toString(), field->displayName()));
        return QString::number(d, 'g', 15);
    }
    default:
        return sqltext::quoted(v.toString());
    }
}

} // namespace

// ---------------------------------------------------------------- locate and lookup

bool TDataEntity::CheckLookup(TFieldMatchList &Matches)
{
    for (int i = 0; i < Matches.Count(); ++i) {
        data::Field *f = Matches.getField(i);
        if (!f)
            f = Query->findField(Matches.Strings(i));
        if (f && f->kind() != data::FieldKind::Data)
            return true;
    }
    return false;
}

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
    if (FForceInSort)
        for (int i = Matches.Count() - 1; i >= 0; --i)
            if (FieldInSort(Matches.getField(i)) == 0)
                Matches.Delete(i);
    return Matches.Count() > 0 && DoLocate(Matches);
}

bool TDataEntity::DoLocate(TFieldMatchList &Matches)
{
    return LocateIn(*Query, Matches);
}

bool TDataEntity::LocateIn(data::Dataset &DataSet, TFieldMatchList &Matches)
{
    const bool calc = !CalcularLookups() && CheckLookup(Matches);
    if (calc)
        setCalcularLookups(true);
    struct Restore
    {
        TDataEntity *e;
        bool calc;
        ~Restore()
        {
            if (calc)
                e->setCalcularLookups(false);
        }
    } restore{this, calc};
    data::ControlsDisabled hold(&DataSet);
    QStringList names;
    QVariantList values;
    for (int i = 0; i < Matches.Count(); ++i) {
        names << Matches.getFieldName(i);
        values << Matches.getValue(i);
    }
    const QVariant v = values.size() == 1 ? values.first() : QVariant(values);
    return DataSet.locate(names.join(';'), v, data::locate::CaseInsensitive | data::locate::PartialKey);
}

bool TDataEntity::Lookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    if (Matches.Count() == 0)
        return false;
    ResolveLookupConditions(Matches);
    return DoLookup(Matches, Results);
}

bool TDataEntity::DoLookup(TFieldMatchList &Matches, TFieldMatchList &Results)
{
    return LookupIn(*Query, Matches, Results);
}

bool TDataEntity::LookupIn(data::Dataset &DataSet, TFieldMatchList &Matches, TFieldMatchList &Results)
{
    const bool calc = !CalcularLookups() && CheckLookup(Results);
    if (calc)
        setCalcularLookups(true);
    struct Restore
    {
        TDataEntity *e;
        bool calc;
        ~Restore()
        {
            if (calc)
                e->setCalcularLookups(false);
        }
    } restore{this, calc};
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
    if (isNull(found) || (found.metaType().id() == QMetaType::Bool && !found.toBool()))
        return false;
    if (results.size() > 1 && found.metaType().id() == QMetaType::QVariantList) {
        const QVariantList list = found.toList();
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
        if (!f || Matches.Strings(i) != f->fieldName())
            continue;
        const QString text = Matches.getValue(i).toString();
        const bool like = f->isText() && (text.contains('%') || text.contains('?'));
        Matches.setStrings(i, like ? QStringLiteral("LIKE") : QStringLiteral("="));
    }
    DoFilter(Matches, Add);
}

void TDataEntity::MakeFilter(TFieldMatchList &Matches, QList<QPair<QString, QVariant>> &Values, QString &Text)
{
    QString text;
    QList<QPair<QString, QVariant>> values;
    for (int i = 0; i < Matches.Count(); ++i) {
        data::Field *f = Matches.getField(i);
        if (!f)
            throw DataError(QStringLiteral("La condición «%1» no tiene campo").arg(Matches.Strings(i)));
        if (!sqltext::isPlainIdentifier(f->fieldName()) || f->kind() != data::FieldKind::Data)
            throw DataError(QStringLiteral("No se puede filtrar por el campo «%1»").arg(f->displayName()));
        const QString op = Matches.Strings(i).trimmed().toUpper();
        if (!knownOperators().contains(op))
            throw DataError(QStringLiteral("Operador no válido: «%1»").arg(Matches.Strings(i)));
        const QVariant v = Matches.getValue(i);
        if (isNull(v)) {
            text += f->fieldName() +
                    (op == QLatin1String("=") || op == QLatin1String("LIKE") ? QStringLiteral(" IS NULL")
                                                                             : QStringLiteral(" IS NOT NULL"));
        } else {
            text += f->fieldName() + QLatin1Char(' ') + op + QLatin1Char(' ') + literal(f, v);
            if (op.contains('='))
                values.append({f->fieldName(), typed(f, v)});
        }
        text += QStringLiteral(" AND ");
    }
    text.chop(4);
    Text = text;
    Values = values;
}

void TDataEntity::DoFilter(TFieldMatchList &Matches, bool Add)
{
    QList<QPair<QString, QVariant>> values;
    QString text;
    MakeFilter(Matches, values, text);
    if (Add && !FCurrentFilter.isEmpty())
        text = QStringLiteral("(") + text + QStringLiteral(") AND (") + FCurrentFilter + QStringLiteral(")");
    ApplyFilter(text, Query, FCurrentFilter);
    FCurrentFilter = text;
    FCurrentFilters = values;
}

void TDataEntity::ApplyFilter(const QString &Filter, data::Query *Q, const QString &Old)
{
    data::ControlsDisabled hold(Q);
    const bool wasOpen = Q->isActive();
    data::Bookmark position;
    if (wasOpen) {
        position = Q->bookmark();
        Q->close();
    }
    struct Reopen
    {
        data::Query *q;
        bool open;
        const data::Bookmark &position;
        ~Reopen() noexcept(false)
        {
            if (!open)
                return;
            q->open();
            if (!q->isEmpty() && position.isValid())
                q->gotoBookmark(position);
        }
    } reopen{Q, wasOpen, position};

    if (!Old.isEmpty())
        ClearFilter(Old, Q);
    QString text = Q->sqlText();
    const QString upper = sqltext::upperSamePositions(text);
    AppliedFilter applied;
    applied.filter = Filter;
    const qsizetype where = sqltext::findTopLevel(upper, QStringLiteral(" WHERE "));
    if (where >= 0) {
        // The new condition goes first. A base condition with a top-level OR is put in brackets,
        // so "a AND b OR c" cannot let rows of c through.
        const qsizetype start = where + 7;
        qsizetype end = upper.size();
        for (const char *kw : {" GROUP ", " ORDER ", " HAVING ", " UNION ", " PLAN ", " ROWS "}) {
            const qsizetype at = sqltext::findTopLevel(upper, QString::fromLatin1(kw), start);
            if (at >= 0)
                end = qMin(end, at);
        }
        applied.bracketed = sqltext::hasTopLevelOr(upper, start, end);
        if (applied.bracketed)
            text.insert(end, QLatin1Char(')'));
        applied.inserted = Filter + QStringLiteral(" AND ") + (applied.bracketed ? QStringLiteral("(") : QString());
        applied.at = start;
    } else {
        qsizetype at = sqltext::findTopLevel(upper, QStringLiteral(" GROUP "));
        if (at < 0)
            at = sqltext::findTopLevel(upper, QStringLiteral(" ORDER "));
        // Before the keyword, keeping its leading blank on both sides (so it stands twice).
        applied.at = at < 0 ? text.size() : at;
        applied.inserted = at < 0 ? QStringLiteral(" WHERE ") + Filter : QStringLiteral("  WHERE ") + Filter;
    }
    text.insert(applied.at, applied.inserted);
    Q->setSqlText(text);
    FApplied.insert(Q, applied);
}

void TDataEntity::ClearFilter(const QString &Filter, data::Query *Q)
{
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
    if (it != FApplied.constEnd() && it->filter == Filter) {
        const AppliedFilter applied = *it;
        FApplied.remove(Q);
        qsizetype best = -1;
        for (qsizetype p = text.indexOf(applied.inserted); p >= 0; p = text.indexOf(applied.inserted, p + 1))
            if (best < 0 || qAbs(p - applied.at) < qAbs(best - applied.at))
                best = p;
        const qsizetype at = best;
        if (at >= 0) {
            const qsizetype close =
                applied.bracketed ? sqltext::matchingBracket(text, at + applied.inserted.size() - 1) : -1;
            if (!applied.bracketed || close >= 0) {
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
    const QString upper = sqltext::upperSamePositions(text);
    const qsizetype w = upper.indexOf(QLatin1String("WHERE "));
    if (w < 0) {
        Q->setSqlText(text);
        return;
    }
    const qsizetype andAt = upper.indexOf(QLatin1String(" AND"), w);
    if (andAt >= 0) {
        if (upper.mid(w + 5, andAt - (w + 5)).trimmed().isEmpty())
            text.remove(found, andAt + 4 + 1 - found);
        else
            text.remove(found, 4);
    }
    const QString upper2 = sqltext::upperSamePositions(text);
    const qsizetype w2 = upper2.indexOf(QLatin1String("WHERE "));
    if (w2 >= 0) {
        if (upper2.mid(w2).trimmed() == QLatin1String("WHERE")) {
            text.truncate(w2);
        } else {
            qsizetype next = -1;
            for (const char *kw : {"ORDER BY", "GROUP BY", "HAVING "}) {
                const qsizetype at = upper2.indexOf(QLatin1String(kw), w2);
                if (at >= 0 && (next < 0 || at < next))
                    next = at;
            }
            if (next >= 0 && upper2.mid(w2 + 5, next - (w2 + 5)).trimmed().isEmpty())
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
    ClearFilter(FCurrentFilter, Query);
    FCurrentFilter.clear();
}

// ---------------------------------------------------------------- count

int TDataEntity::Count()
{
    if (!FCnt) {
        if (!Query->hasDatabase())
            throw DataError(QStringLiteral("%1 no tiene base de datos").arg(nombre()));
        const QString upper = sqltext::upperSamePositions(Query->sqlText());
        const qsizetype from = sqltext::findTopLevel(upper, QStringLiteral(" FROM "));
        if (from < 0)
            throw DataError(QStringLiteral("No se puede contar %1").arg(nombre()));
        QString table = upper.mid(from + 6).trimmed();
        for (qsizetype i = 0; i < table.size(); ++i)
            if (table[i].isSpace()) {
                table.truncate(i + 1);
                break;
            }
        auto statement = std::make_unique<db::Statement>(*Query->database(), *Query->transaction());
        statement->prepare(QStringLiteral("SELECT COUNT(*) FROM ") + table);
        FCnt = std::move(statement);
    }
    Query->transaction()->ensureActive();
    FCnt->execute();
    const int n = FCnt->fetch() ? FCnt->value(0).toInt() : 0;
    FCnt->closeCursor();
    return n;
}
