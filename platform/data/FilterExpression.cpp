/*
 * Parses a filter text, binds it to a dataset's fields and tests rows against it. The tokens of
 * the text go through Compiler, which writes a Program: a list of conditions and a list of steps
 * that refer to them by index. bind then gives each condition its field, its slot in the row and
 * its converted value, and matches runs the steps over a row in either of two forms. Binding has
 * to come before matching, because an unbound condition is Unknown for each row, and a filter
 * passes a row only when its result is True.
 */
#include "platform/data/FilterExpression.h"

#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/data/PackedRow_p.h"
#include "platform/data/ValueOrder_p.h"
#include "platform/db/WallClock.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <QVarLengthArray>
#include <algorithm>
#include <cmath>

namespace tolvana::data {

namespace {

// Three-valued logic as in SQL. Unknown is the truth of a comparison with NULL, and it stays apart
// from False so that NOT cannot turn it into a match: A = 1 and NOT A = 1 both leave out a row
// whose A is NULL.
enum class Truth : unsigned char { False, True, Unknown };

Truth negate(Truth t)
{
    return t == Truth::Unknown ? t : (t == Truth::True ? Truth::False : Truth::True);
}

enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

// Word covers keywords as well as plain names, and Compiler tells them apart. A QuotedName is not
// taken for a keyword, so a field called AND can be written "AND" or [AND].
enum class TokenKind { End, Word, QuotedName, Text, Number, Open, Close, Operator };

struct Token
{
    TokenKind kind = TokenKind::End;
    QString text;     // a word as written, a name or text unquoted, a number or operator as written
    int position = 0; // 1-based, for messages
};

// Does not return, which lets functions that produce a value end in a call to it.
[[noreturn]] void fail(const QString &problem)
{
    throw DataError(QStringLiteral("Filtro incorrecto: %1").arg(problem));
}

QString at(int position)
{
    return QStringLiteral(" (posición %1)").arg(position);
}

bool isWordStart(QChar c)
{
    return c.isLetter() || c == '_';
}

bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == '_' || c == '$';
}

// Checks the bound itself, so the scans may ask about the position just past the text.
// QChar::isDigit would also accept the digits of other scripts.
bool isAsciiDigit(const QString &text, qsizetype i)
{
    return i < text.size() && text[i] >= u'0' && text[i] <= u'9';
}

// Where a number written [+-]digits[.digits][e[+-]digits] that starts at from ends; from itself
// when there is none.
qsizetype numberEnd(const QString &text, qsizetype from)
{
    qsizetype i = from;
    if (i < text.size() && (text[i] == u'+' || text[i] == u'-'))
        ++i;
    const qsizetype wholeStart = i;
    while (isAsciiDigit(text, i))
        ++i;
    const bool whole = i > wholeStart;
    if (i < text.size() && text[i] == u'.') {
        qsizetype fraction = i + 1;
        while (isAsciiDigit(text, fraction))
            ++fraction;
        // A dot needs a digit on at least one side: "5." and ".5" are numbers, "." is not.
        if (!whole && fraction == i + 1)
            return from;
        i = fraction;
    } else if (!whole) {
        return from;
    }
    if (i < text.size() && (text[i] == u'e' || text[i] == u'E')) {
        qsizetype exponent = i + 1;
        if (exponent < text.size() && (text[exponent] == u'+' || text[exponent] == u'-'))
            ++exponent;
        // The exponent counts only when a digit follows: "1e" ends after the 1, and the letter
        // left over makes tokenize refuse the number.
        if (isAsciiDigit(text, exponent)) {
            while (isAsciiDigit(text, exponent))
                ++exponent;
            i = exponent;
        }
    }
    return i;
}

// Splits the text in one pass and closes the list with an End token placed one past the last
// character, so the parser has something to look at, and a position to report, when the text stops
// early. Each turn of the loop moves i forward or throws.
std::vector<Token> tokenize(const QString &text)
{
    std::vector<Token> tokens;
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = text[i];
        if (c.isSpace()) {
            ++i;
            continue;
        }
        Token t;
        t.position = static_cast<int>(i) + 1;
        if (c == '(' || c == ')') {
            t.kind = c == '(' ? TokenKind::Open : TokenKind::Close;
            t.text = c;
            ++i;
        } else if (c == '\'' || c == '"' || c == '[') {
            // Text in quotes, or a name in double quotes or brackets; a doubled quote is one quote.
            const QChar close = c == '[' ? QChar(']') : c;
            t.kind = c == '\'' ? TokenKind::Text : TokenKind::QuotedName;
            ++i;
            bool closed = false;
            while (i < n) {
                if (text[i] == close) {
                    // Only quotes can be doubled: 'O''Brien' gives O'Brien, while the first ] ends
                    // a bracketed name.
                    if (close != ']' && i + 1 < n && text[i + 1] == close) {
                        t.text += close;
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                t.text += text[i++];
            }
            if (!closed)
                fail(QStringLiteral("falta cerrar %1 abierta%2")
                         .arg(c == '\'' ? QStringLiteral("la comilla")
                                        : QStringLiteral("la marca de nombre"),
                              at(t.position)));
            // An empty text '' is a valid value to compare with, but a name needs at least one
            // visible character.
            if (t.kind == TokenKind::QuotedName && t.text.trimmed().isEmpty())
                fail(QStringLiteral("nombre de campo vacío%1").arg(at(t.position)));
        } else if (c.isDigit() || ((c == '-' || c == '+' || c == '.') && i + 1 < n &&
                                   (text[i + 1].isDigit() || (text[i + 1] == '.' && c != '.')))) {
            // Scanned by hand: a regular expression would check the whole text again at each
            // number, and a long filter would take quadratic time.
            const qsizetype end = numberEnd(text, i);
            // The test above also lets in digits of other scripts and a sign before a bare dot, as
            // in "-."; numberEnd finds no number there and returns i.
            if (end == i)
                fail(QStringLiteral("número mal escrito%1").arg(at(t.position)));
            t.kind = TokenKind::Number;
            t.text = text.mid(i, end - i);
            i = end;
            // Characters glued to a number spoil it: 12abc and 1.2.3 are errors and not two
            // tokens.
            if (i < n && (isWordChar(text[i]) || text[i] == '.'))
                fail(QStringLiteral("número mal escrito%1").arg(at(t.position)));
        } else if (isWordStart(c)) {
            t.kind = TokenKind::Word;
            while (i < n && isWordChar(text[i]))
                t.text += text[i++];
        } else if (c == '=' || c == '<' || c == '>' || c == '!') {
            t.kind = TokenKind::Operator;
            t.text = c;
            ++i;
            if (i < n && ((c == '<' && (text[i] == '>' || text[i] == '=')) ||
                          (c == '>' && text[i] == '=') || (c == '!' && text[i] == '=')))
                t.text += text[i++];
            if (t.text == QLatin1String("!"))
                fail(QStringLiteral("operador desconocido «!»%1").arg(at(t.position)));
        } else {
            fail(QStringLiteral("carácter inesperado «%1»%2").arg(c).arg(at(t.position)));
        }
        tokens.push_back(std::move(t));
    }
    Token end;
    end.position = static_cast<int>(n) + 1;
    tokens.push_back(end);
    return tokens;
}

// Reads year, month and day with an optional time after blanks or a T. An invalid QDate stands for
// a text of another shape as well as for an impossible date or time, so a caller has to check the
// date before it uses hasTime and time, which may be set even then.
QDate parseDateText(const QString &text, QTime *time, bool *hasTime)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ "
                       "T]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    *hasTime = false;
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    // Seconds that were not written are captured as empty text, which toInt turns into 0. The
    // fraction is padded on the right, so .5 means 500 milliseconds and not 5.
    if (!m.captured(4).isEmpty()) {
        *hasTime = true;
        *time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).toInt(),
                      m.captured(7).leftJustified(3, '0').toInt());
        if (!time->isValid())
            return {};
    }
    return date;
}

QTime parseTimeText(const QString &text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    // The pattern accepts 25:00, but QTime does not; the invalid result is for the caller to
    // refuse.
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).leftJustified(3, '0').toInt());
}

// Cuts blanks only, not tabs. The result is a view into the caller's text, which has to outlive
// it.
QStringView trimmedRight(QStringView s)
{
    qsizetype end = s.size();
    while (end > 0 && s[end - 1] == ' ')
        --end;
    return s.left(end);
}

// LIKE with % only: the pieces between the %s must appear in order, the first at the start and
// the last at the end unless a % stands there.
bool like(QStringView text, const QStringList &pieces, Qt::CaseSensitivity cs)
{
    // Without a % there is a single piece and LIKE is plain equality. "A%" splits into "A" and an
    // empty tail, which fits any ending.
    if (pieces.size() == 1)
        return text.compare(pieces.front(), cs) == 0;
    const QString &head = pieces.front(), &tail = pieces.back();
    if (!text.startsWith(head, cs))
        return false;
    qsizetype pos = head.size();
    for (qsizetype p = 1; p + 1 < pieces.size(); ++p) {
        if (pieces[p].isEmpty())
            continue;
        // Taking the earliest place for each middle piece leaves the most text for those after it,
        // so no backtracking is needed.
        const qsizetype found = text.indexOf(pieces[p], pos, cs);
        if (found < 0)
            return false;
        pos = found + pieces[p].size();
    }
    // The tail may not reuse characters already matched. For "ab%b" the text "ab" leaves pos at 2,
    // and 2 - 1 is less than that, so it fails; "abb" passes with 3 - 1 = 2.
    return text.size() - tail.size() >= pos && text.endsWith(tail, cs);
}

// The values of a row as the filter reads them: an edit buffer, or a cached row in place.
struct VariantValues
{
    // Held by reference, so the row must outlive this object; matches builds one for a single run.
    const std::vector<QVariant> &values;
    int size() const { return static_cast<int>(values.size()); }
    const QVariant &at(int slot) const { return values[static_cast<size_t>(slot)]; }
    bool isNull(int slot) const { return valueorder::isNull(at(slot)); }
    QVariant get(int slot) const { return at(slot); }
    bool textAt(int slot, QStringView &text) const
    {
        // A stored string is viewed in place without a copy; for other types the caller has to
        // convert the value itself.
        if (at(slot).typeId() != QMetaType::QString)
            return false;
        text = *static_cast<const QString *>(at(slot).constData());
        return true;
    }
    valueorder::Key key(int slot) const { return valueorder::keyOf(at(slot)); }
};

// Has the members that test and run use, so those templates are written once for both row forms
// and need no virtual calls.
struct PackedValues
{
    const PackedRow &row;
    int size() const { return row.size(); }
    bool isNull(int slot) const { return row.isNull(slot); }
    QVariant get(int slot) const { return row.get(slot); }
    bool textAt(int slot, QStringView &text) const { return row.textAt(slot, text); }
    valueorder::Key key(int slot) const { return valueorder::keyOf(row, slot); }
};

} // namespace

namespace {

// One condition "field operator value" of the filter.
struct Condition
{
    enum Kind { Compare, IsNull, Like } kind = Compare;

    // As written.
    QString fieldName;
    int position = 0;
    Op op = Op::Equal;
    bool negated = false; // IS NOT NULL, NOT LIKE
    Token literal;
    QString opText;

    // Bound.
    const Field *field = nullptr;
    // Stays -1 until bind, and test answers Unknown for it.
    int slot = -1;
    // Set for Compare only. For a text field it holds a QString, which test relies on when it
    // reads the data pointer without checking the type.
    QVariant value;
    QStringList pieces; // LIKE
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    bool text = false;
    bool padded = false; // CHAR: trailing blanks do not count

    // The order of the checks matters: IS NULL is the one test with an answer for a NULL, so it
    // comes before the rule that NULL makes a condition Unknown, and the comparisons after that
    // rule meet real values only.
    template <typename Values> Truth test(const Values &values) const
    {
        // Covers an unbound condition as well as a row with fewer values than the slot needs.
        if (slot < 0 || slot >= values.size())
            return Truth::Unknown;
        const bool null = values.isNull(slot);
        // Comparing with negated flips the answer: for a null slot IS NULL gives true != false,
        // which is True, and IS NOT NULL gives true != true, which is False.
        if (kind == IsNull)
            return null != negated ? Truth::True : Truth::False;
        if (null)
            return Truth::Unknown;
        if (kind == Like || text) {
            // Keeps a converted text alive while s looks into it, so it has to be declared outside
            // the branch below.
            QString owned;
            QStringView s;
            if (!values.textAt(slot, s)) {
                owned = values.get(slot).toString();
                s = owned;
            }
            // Only the row's blanks are cut here, as bind has already cut those of the literal:
            // 'AB' then equals a stored "AB" followed by any number of blanks.
            if (padded)
                s = trimmedRight(s);
            if (kind == Like)
                return like(s, pieces, cs) != negated ? Truth::True : Truth::False;
            return holds(s.compare(*static_cast<const QString *>(value.constData()), cs));
        }
        return holds(valueorder::compare(values.key(slot), valueorder::keyOf(value), cs));
    }

    // Turns the sign of a three-way comparison, negative when the row's value comes before the
    // literal, into the truth of op.
    Truth holds(int c) const
    {
        bool r = false;
        switch (op) {
        case Op::Equal:
            r = c == 0;
            break;
        case Op::NotEqual:
            r = c != 0;
            break;
        case Op::Less:
            r = c < 0;
            break;
        case Op::Greater:
            r = c > 0;
            break;
        case Op::LessEqual:
            r = c <= 0;
            break;
        case Op::GreaterEqual:
            r = c >= 0;
            break;
        }
        return r ? Truth::True : Truth::False;
    }

    // Looks up the field and converts the literal once, so that testing a row parses nothing. The
    // field pointer and slot are kept, so binding has to be repeated when the dataset's fields or
    // their slots change. Throws when the field does not exist or does not suit the test.
    void bind(const Dataset &dataset, const std::function<int(const Field *)> &slotOf,
              Qt::CaseSensitivity sensitivity)
    {
        const Field *f = dataset.findField(fieldName);
        if (!f)
            fail(QStringLiteral("el campo «%1» no existe%2").arg(fieldName, at(position)));
        field = f;
        slot = slotOf(f);
        cs = sensitivity;
        text = f->isText();
        padded = f->dataType() == db::FieldType::Char;
        // IS NULL needs no literal and no particular type, so it also works for the binary fields
        // refused next.
        if (kind == IsNull)
            return;
        if (f->dataType() == db::FieldType::BlobBinary)
            fail(QStringLiteral("no se puede filtrar por el campo «%1»%2")
                     .arg(fieldName, at(position)));
        if (kind == Like) {
            if (!text)
                fail(QStringLiteral("LIKE sólo vale para campos de texto, y «%1» no lo es%2")
                         .arg(fieldName, at(position)));
            if (literal.kind != TokenKind::Text)
                fail(QStringLiteral("el patrón de LIKE va entre comillas%1")
                         .arg(at(literal.position)));
            // 'A%B%' gives the pieces "A", "B" and an empty last one.
            pieces = literal.text.split('%');
            // The row's text loses its trailing blanks before the match, so blanks that end the
            // pattern could not be found there. Blanks before a % still count.
            if (padded)
                pieces.back() = trimmedRight(pieces.back()).toString();
            return;
        }
        value = convert(*f);
    }

    // Each kind of field is settled in turn, by a return or an error, so the later checks can rely
    // on what the earlier ones have ruled out.
    QVariant convert(const Field &f) const
    {
        const QString &lit = literal.text;
        const QString where = at(literal.position);
        if (text) {
            if (literal.kind != TokenKind::Text)
                fail(QStringLiteral("el valor para «%1» es texto y va entre comillas%2")
                         .arg(fieldName, where));
            return padded ? trimmedRight(lit).toString() : lit;
        }
        if (literal.kind == TokenKind::Word) { // TRUE or FALSE
            if (f.dataType() != db::FieldType::Boolean)
                fail(QStringLiteral("«%1» no es un valor para el campo «%2»%3")
                         .arg(lit, fieldName, where));
            // takeLiteral lets through no words but TRUE and FALSE, so a word other than TRUE is
            // FALSE.
            return lit.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        }
        if (f.isNumeric()) {
            // A number in quotes is accepted for a numeric field too, so its text may have blanks
            // around it and may turn out to be no number at all.
            const QString number = lit.trimmed();
            bool ok = false;
            // Whole numbers stay 64-bit integers because a double is exact only up to 2^53:
            // 9007199254740993 would become 9007199254740992. One too large for 64 bits goes on to
            // the double below.
            const bool integral =
                !number.contains('.') && !number.contains('e', Qt::CaseInsensitive);
            if (integral) {
                const qlonglong v = QLocale::c().toLongLong(number, &ok);
                if (ok)
                    return v;
            }
            const double d = QLocale::c().toDouble(number, &ok);
            // An overflow such as 1e999 is refused here, whether it shows as a failed conversion
            // or as infinity.
            if (!ok || !std::isfinite(d))
                fail(QStringLiteral("«%1» no es un número válido para el campo «%2»%3")
                         .arg(lit, fieldName, where));
            return d;
        }
        if (f.dataType() == db::FieldType::Boolean)
            fail(QStringLiteral("el campo «%1» se compara con TRUE o FALSE%2")
                     .arg(fieldName, where));
        if (literal.kind != TokenKind::Text)
            fail(QStringLiteral("la fecha o la hora para «%1» va entre comillas%2")
                     .arg(fieldName, where));
        if (f.dataType() == db::FieldType::Time) {
            const QTime t = parseTimeText(lit);
            if (!t.isValid())
                fail(QStringLiteral("«%1» no es una hora válida (hh:nn:ss)%2").arg(lit, where));
            return t;
        }
        if (f.isDateTime()) {
            QTime time;
            bool hasTime = false;
            const QDate d = parseDateText(lit, &time, &hasTime);
            // This check covers a text of the wrong shape, an impossible date such as 2024/02/30
            // and an impossible time.
            if (!d.isValid())
                fail(QStringLiteral(
                         "«%1» no es una fecha válida (aaaa/mm/dd o aaaa/mm/dd hh:nn:ss)%2")
                         .arg(lit, where));
            if (hasTime)
                return db::wallClock(d, time);
            return d;
        }
        fail(QStringLiteral("no se puede filtrar por el campo «%1»%2").arg(fieldName, where));
    }
};

// False decides even against Unknown, since nothing on the other side could make the AND true.
// That is what lets run pass over the right side once the left is False.
Truth both(Truth a, Truth b)
{
    if (a == Truth::False || b == Truth::False)
        return Truth::False;
    return a == Truth::True && b == Truth::True ? Truth::True : Truth::Unknown;
}

// The mirror of both: True decides against Unknown, and the result is False only when the two
// sides are.
Truth either(Truth a, Truth b)
{
    if (a == Truth::True || b == Truth::True)
        return Truth::True;
    return a == Truth::False && b == Truth::False ? Truth::False : Truth::Unknown;
}

} // namespace

// The filter as a flat list of steps over a stack of truths, in the order the text reads: a
// condition pushes its truth, NOT turns the top one, AND and OR join the top two, and a skip
// passes over the rest of an AND already false or an OR already true. Running it, reading it and
// freeing it go step by step, so no nesting, however deep, can exhaust the call stack.
struct FilterExpression::Program
{
    enum class Code : unsigned char { Test, Not, And, Or, SkipIfFalse, SkipIfTrue };
    struct Step
    {
        Code code;
        int operand = 0; // Test: the condition; a skip: the step it goes to
    };

    std::vector<Condition> conditions;
    // A = 1 AND B = 2 OR C = 3 gives Test 0, SkipIfFalse, Test 1, And, SkipIfTrue, Test 2, Or, as
    // steps 0 to 6. The skip at step 1 first points to 4, just past its And, and shortenSkips
    // moves it to 5.
    std::vector<Step> steps;
    int depth = 0; // the most truths on the stack at once

    template <typename Values> Truth run(const Values &values) const
    {
        // depth bounds top, so the pushes below go unchecked. Up to 64 truths fit in the array
        // itself, and only deeper filters pay for a heap allocation on each row.
        QVarLengthArray<Truth, 64> stack(depth);
        int top = -1;
        const int count = static_cast<int>(steps.size());
        int next = 0;
        while (next < count) {
            const Step &step = steps[static_cast<size_t>(next)];
            ++next;
            switch (step.code) {
            case Code::Test:
                stack[++top] = conditions[static_cast<size_t>(step.operand)].test(values);
                break;
            case Code::Not:
                stack[top] = negate(stack[top]);
                break;
            case Code::And:
                --top;
                // The right side was pushed last; after the decrement it sits at top + 1, still
                // intact, and the result replaces the left side.
                stack[top] = both(stack[top], stack[top + 1]);
                break;
            case Code::Or:
                --top;
                stack[top] = either(stack[top], stack[top + 1]);
                break;
            // The left truth stays on the stack as the result of the whole join. The jump passes
            // over the right side and the step that would have joined it, so top is the same on
            // either path.
            case Code::SkipIfFalse:
                if (stack[top] == Truth::False)
                    next = step.operand;
                break;
            case Code::SkipIfTrue:
                if (stack[top] == Truth::True)
                    next = step.operand;
                break;
            }
        }
        // There is a truth to return because compile throws unless it has read at least one
        // condition, and the joins bring the stack down to that single entry.
        return stack[0];
    }

    static bool isSkip(Code code) { return code == Code::SkipIfFalse || code == Code::SkipIfTrue; }

    // A skip that lands on another skip goes straight to where the value it carries ends up: a
    // chain of ANDs whose first condition is false is then passed over in one step, not one per
    // AND. Skips only go forward, so those after have their final targets already.
    void shortenSkips()
    {
        const int count = static_cast<int>(steps.size());
        // For A AND B AND C the skips are steps 1 and 4, pointing to 4 and 7. Going backwards,
        // step 4 keeps 7, which is the end, and step 1 then takes it over, so a false A finishes
        // the run at once.
        for (int i = count - 1; i >= 0; --i) {
            Step &step = steps[static_cast<size_t>(i)];
            if (!isSkip(step.code))
                continue;
            int target = step.operand;
            while (target < count && isSkip(steps[static_cast<size_t>(target)].code)) {
                const Step &next = steps[static_cast<size_t>(target)];
                // A skip of the other kind does not fire on the value carried, as False never
                // triggers SkipIfTrue, so control would go on to the step after it.
                target = next.code == step.code ? next.operand : target + 1;
            }
            step.operand = target;
        }
    }
};

namespace {

// Reads the text into a program without recursion: the brackets, NOTs, ANDs and ORs still open
// wait on a stack of their own (operator precedence: NOT, then AND, then OR).
class Compiler
{
public:
    using Program = FilterExpression::Program;
    using Code = Program::Code;

    explicit Compiler(const QString &text)
        : m_tokens(tokenize(text)), m_program(std::make_unique<Program>())
    {}

    // Alternates between a condition with its prefixes and the AND or OR that follows, until
    // neither keyword comes. A join is written only after its right side is complete, which gives
    // the order the stack of run needs. It can be called once, because the program is moved out at
    // the end.
    std::unique_ptr<Program> compile()
    {
        for (;;) {
            takePrefixes();
            takeCondition();
            // The condition closes the NOTs before it, and the brackets right after it close
            // whatever they hold.
            for (;;) {
                // In NOT (A = 1 OR B = 2) the bracket hides the NOT at first. Once the bracket is
                // popped the next turn finds the NOT on top and applies it to the whole group.
                closeNots();
                // A closing bracket with none open is left in place, and the check for leftover
                // text below reports it.
                if (peek().kind != TokenKind::Close || m_openBrackets == 0)
                    break;
                take();
                closeJoins(Code::Or);
                // The bracket is on top by now: closeNots and closeJoins have removed what was
                // waiting above it.
                m_waiting.pop_back(); // its bracket
                --m_openBrackets;
            }
            if (isKeyword(peek(), "AND")) {
                take();
                startJoin(Code::And);
            } else if (isKeyword(peek(), "OR")) {
                take();
                startJoin(Code::Or);
            } else {
                break;
            }
        }
        if (m_openBrackets > 0)
            fail(QStringLiteral("falta cerrar el paréntesis abierto%1; se encontró %2")
                     .arg(at(innermostBracket()), shown(peek())));
        if (peek().kind != TokenKind::End)
            fail(QStringLiteral("sobra «%1»%2").arg(peek().text, at(peek().position)));
        // No bracket is open here, so this empties m_waiting. It has to come before shortenSkips
        // because it fills in the last skip targets.
        closeJoins(Code::Or);
        m_program->shortenSkips();
        return std::move(m_program);
    }

private:
    // What is still open: a bracket, a NOT waiting for its operand, or an AND or OR waiting for
    // its right side (the skip after its left side to be pointed past it once it closes).
    struct Waiting
    {
        enum Kind { Bracket, Not, Join } kind;
        Code code = Code::And; // Join
        int position = 0;      // Bracket
        size_t skip = 0;       // Join
    };

    const Token &peek() const { return m_tokens[m_pos]; }
    // Stays on the End token once it gets there, so m_pos never leaves the list and an error at
    // the end of the text still has a position.
    Token take() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }

    bool isKeyword(const Token &t, const char *word) const
    {
        return t.kind == TokenKind::Word &&
               t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    // None of these words can be a bare field name; such a field has to be written in double
    // quotes or brackets.
    bool isAnyKeyword(const Token &t) const
    {
        for (const char *w : {"AND", "OR", "NOT", "IS", "NULL", "LIKE", "TRUE", "FALSE"})
            if (isKeyword(t, w))
                return true;
        return false;
    }

    QString shown(const Token &t) const
    {
        return t.kind == TokenKind::End ? QStringLiteral("el final")
                                        : QStringLiteral("«%1»").arg(t.text);
    }

    // Follows the height the stack will have at run time: a Test adds one truth, And and Or make
    // one of two, and the other steps leave it alone. A = 1 OR B = 2 AND C = 3 reaches 3.
    void add(Code code, int operand = 0)
    {
        m_program->steps.push_back({code, operand});
        if (code == Code::Test)
            m_program->depth = std::max(m_program->depth, ++m_depth);
        else if (code == Code::And || code == Code::Or)
            --m_depth;
    }

    // Brackets and NOTs before a condition; two NOTs in a row cancel out (NOT NOT unknown is
    // unknown too).
    void takePrefixes()
    {
        for (;;) {
            if (isKeyword(peek(), "NOT")) {
                take();
                // Cancelling here means a NOT never waits directly on another, so a long row of
                // them leaves at most one step.
                if (!m_waiting.empty() && m_waiting.back().kind == Waiting::Not)
                    m_waiting.pop_back();
                else
                    m_waiting.push_back({Waiting::Not});
            } else if (peek().kind == TokenKind::Open) {
                m_waiting.push_back({Waiting::Bracket, Code::And, take().position});
                ++m_openBrackets;
            } else {
                return;
            }
        }
    }

    // Runs right after a condition or a closed bracket, which makes NOT bind tighter than AND: NOT
    // A = 1 AND B = 2 turns only the first condition.
    void closeNots()
    {
        while (!m_waiting.empty() && m_waiting.back().kind == Waiting::Not) {
            m_waiting.pop_back();
            add(Code::Not);
        }
    }

    // Closes the ANDs waiting on top, and the ORs too when upTo is OR.
    void closeJoins(Code upTo)
    {
        // A bracket stops the loop, since what is inside it may not close joins outside. With AND
        // a waiting OR stops it too, which reads A OR B AND C as A OR (B AND C).
        while (!m_waiting.empty() && m_waiting.back().kind == Waiting::Join &&
               (upTo == Code::Or || m_waiting.back().code == Code::And)) {
            const Waiting join = m_waiting.back();
            m_waiting.pop_back();
            add(join.code);
            // The size after adding the join is the index of the step that follows it, where a
            // skip has to land.
            m_program->steps[join.skip].operand = static_cast<int>(m_program->steps.size());
        }
    }

    void startJoin(Code code)
    {
        // Closing what binds as tightly or tighter first groups equal operators from the left and
        // leaves at most one AND over one OR inside each bracket.
        closeJoins(code);
        const size_t skip = m_program->steps.size();
        // The target is not known until the right side has been compiled, so the index of this
        // step is kept and closeJoins fills in the operand.
        add(code == Code::And ? Code::SkipIfFalse : Code::SkipIfTrue);
        m_waiting.push_back({Waiting::Join, code, 0, skip});
    }

    // Above the innermost bracket wait at most an OR and an AND.
    int innermostBracket() const
    {
        for (auto w = m_waiting.rbegin(); w != m_waiting.rend(); ++w)
            if (w->kind == Waiting::Bracket)
                return w->position;
        return 0;
    }

    void takeCondition()
    {
        const Token name = take();
        if (!(name.kind == TokenKind::QuotedName ||
              (name.kind == TokenKind::Word && !isAnyKeyword(name))))
            fail(QStringLiteral("se esperaba un nombre de campo y se encontró %1%2")
                     .arg(shown(name), at(name.position)));
        Condition c;
        // Blanks just inside the quotes or brackets do not count: [ Price ] names the field Price.
        c.fieldName = name.text.trimmed();
        c.position = name.position;
        readTest(c);
        // The count before the push is the index the new condition is about to get.
        add(Code::Test, static_cast<int>(m_program->conditions.size()));
        m_program->conditions.push_back(std::move(c));
    }

    // A NOT found here belongs to the condition and sets negated, while one before the field name
    // goes through takePrefixes. The two agree, NULL included: NOT A LIKE 'x%' and A NOT LIKE 'x%'
    // are both Unknown for it.
    void readTest(Condition &c)
    {
        const Token op = take();
        if (isKeyword(op, "IS")) {
            c.kind = Condition::IsNull;
            if (isKeyword(peek(), "NOT")) {
                take();
                c.negated = true;
            }
            const Token null = take();
            if (!isKeyword(null, "NULL"))
                fail(QStringLiteral("se esperaba NULL y se encontró %1%2")
                         .arg(shown(null), at(null.position)));
            return;
        }
        if (isKeyword(op, "NOT") || isKeyword(op, "LIKE")) {
            c.kind = Condition::Like;
            if (isKeyword(op, "NOT")) {
                c.negated = true;
                const Token likeWord = take();
                if (!isKeyword(likeWord, "LIKE"))
                    fail(QStringLiteral("se esperaba LIKE después de NOT%1")
                             .arg(at(likeWord.position)));
            }
            c.opText = QStringLiteral("LIKE");
            c.literal = takeLiteral(c.opText);
            return;
        }
        if (op.kind != TokenKind::Operator)
            fail(QStringLiteral("se esperaba un operador después de «%1» y se encontró %2%3")
                     .arg(c.fieldName, shown(op), at(op.position)));
        static const std::pair<const char *, Op> ops[] = {
            {"=", Op::Equal},   {"<>", Op::NotEqual},  {"!=", Op::NotEqual},     {"<", Op::Less},
            {">", Op::Greater}, {"<=", Op::LessEqual}, {">=", Op::GreaterEqual},
        };
        // tokenize produces no operator outside this table, so c.op is always set by one of the
        // entries.
        for (const auto &[text, value] : ops)
            if (op.text == QLatin1String(text))
                c.op = value;
        c.opText = op.text;
        c.literal = takeLiteral(op.text);
    }

    Token takeLiteral(const QString &after)
    {
        const Token t = take();
        // Refused with its own message because a comparison with NULL would be Unknown for each
        // row, and the filter would quietly find nothing.
        if (isKeyword(t, "NULL"))
            fail(QStringLiteral("nada es igual ni distinto de NULL: use IS NULL o IS NOT NULL%1")
                     .arg(at(t.position)));
        if (t.kind == TokenKind::Text || t.kind == TokenKind::Number || isKeyword(t, "TRUE") ||
            isKeyword(t, "FALSE"))
            return t;
        fail(QStringLiteral("se esperaba un valor después de «%1» y se encontró %2%3")
                 .arg(after, shown(t), at(t.position)));
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
    std::unique_ptr<Program> m_program;
    std::vector<Waiting> m_waiting;
    int m_openBrackets = 0;
    // The height after the steps added so far; the program keeps only its maximum.
    int m_depth = 0;
};

} // namespace

// The special members are defaulted at this point, where Program is a complete type and can be
// destroyed.
FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&other) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&other) noexcept = default;

// Checks the syntax alone; field names and the types of the values wait for bind. Blank text
// leaves no program, which matches takes as no filter.
FilterExpression FilterExpression::parse(const QString &text)
{
    FilterExpression e;
    e.m_text = text;
    if (!text.trimmed().isEmpty())
        e.m_program = Compiler(text).compile();
    return e;
}

// May be repeated with another dataset or other options, since each condition overwrites what the
// last binding left. Throws at the first condition that does not fit its field.
void FilterExpression::bind(const Dataset &dataset, const std::function<int(const Field *)> &slotOf,
                            FilterOptions options)
{
    if (!m_program)
        return;
    const Qt::CaseSensitivity cs =
        options & filtering::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive;
    for (Condition &c : m_program->conditions)
        c.bind(dataset, slotOf, cs);
}

// Unknown does not pass, so a row whose A is NULL is left out by A <> 1 as well as by A = 1.
bool FilterExpression::matches(const std::vector<QVariant> &values) const
{
    return !m_program || m_program->run(VariantValues{values}) == Truth::True;
}

bool FilterExpression::matches(const PackedRow &values) const
{
    return !m_program || m_program->run(PackedValues{values}) == Truth::True;
}

// Gives one entry per bound condition in the order written, so a field tested twice appears twice.
// Before bind the list is empty. The pointers refer to the dataset's own fields.
std::vector<const Field *> FilterExpression::fields() const
{
    std::vector<const Field *> out;
    if (m_program)
        for (const Condition &c : m_program->conditions)
            if (c.field)
                out.push_back(c.field);
    return out;
}

} // namespace tolvana::data
