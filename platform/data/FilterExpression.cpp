#include "platform/data/FilterExpression.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "platform/data/PackedRow.h"
#include "platform/data/ValueOrder.h"
#include "platform/db/WallClock.h"

#include <QDateTime>
#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace tolvana::data {

namespace {

enum class Truth { False, True, Unknown };

Truth negate(Truth t)
{
    return t == Truth::Unknown ? t : (t == Truth::True ? Truth::False : Truth::True);
}

enum class Op { Equal, NotEqual, Less, Greater, LessEqual, GreaterEqual };

enum class TokenKind { End, Word, QuotedName, Text, Number, Open, Close, Operator };

struct Token
{
    TokenKind kind = TokenKind::End;
    QString text; // a word as written, a name or text unquoted, a number or operator as written
    int position = 0; // 1-based, for messages
};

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
                         .arg(c == '\'' ? QStringLiteral("la comilla") : QStringLiteral("la marca de nombre"),
                              at(t.position)));
            if (t.kind == TokenKind::QuotedName && t.text.trimmed().isEmpty())
                fail(QStringLiteral("nombre de campo vacío%1").arg(at(t.position)));
        } else if (c.isDigit() || ((c == '-' || c == '+' || c == '.') && i + 1 < n &&
                                   (text[i + 1].isDigit() || (text[i + 1] == '.' && c != '.')))) {
            static const QRegularExpression number(
                QStringLiteral("[+-]?(\\d+(\\.\\d*)?|\\.\\d+)([eE][+-]?\\d+)?"));
            const QRegularExpressionMatch m =
                number.match(text, i, QRegularExpression::NormalMatch, QRegularExpression::AnchorAtOffsetMatchOption);
            if (!m.hasMatch())
                fail(QStringLiteral("número mal escrito%1").arg(at(t.position)));
            t.kind = TokenKind::Number;
            t.text = m.captured(0);
            i += t.text.size();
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
            if (i < n && ((c == '<' && (text[i] == '>' || text[i] == '=')) || (c == '>' && text[i] == '=') ||
                          (c == '!' && text[i] == '=')))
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

QDate parseDateText(const QString &text, QTime *time, bool *hasTime)
{
    static const QRegularExpression re(QStringLiteral(
        "^\\s*(\\d{4})[/-](\\d{1,2})[/-](\\d{1,2})(?:[ T]+(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    *hasTime = false;
    if (!m.hasMatch())
        return {};
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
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
    static const QRegularExpression re(QStringLiteral("^\\s*(\\d{1,2}):(\\d{2})(?::(\\d{2})(?:\\.(\\d{1,3}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch())
        return {};
    return QTime(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                 m.captured(4).leftJustified(3, '0').toInt());
}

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
    if (pieces.size() == 1)
        return text.compare(pieces.front(), cs) == 0;
    const QString &head = pieces.front(), &tail = pieces.back();
    if (!text.startsWith(head, cs))
        return false;
    qsizetype pos = head.size();
    for (qsizetype p = 1; p + 1 < pieces.size(); ++p) {
        if (pieces[p].isEmpty())
            continue;
        const qsizetype found = text.indexOf(pieces[p], pos, cs);
        if (found < 0)
            return false;
        pos = found + pieces[p].size();
    }
    return text.size() - tail.size() >= pos && text.endsWith(tail, cs);
}

// The values of a row as the filter reads them: an edit buffer, or a cached row in place.
struct VariantValues
{
    const std::vector<QVariant> &values;
    int size() const { return static_cast<int>(values.size()); }
    const QVariant &at(int slot) const { return values[static_cast<size_t>(slot)]; }
    bool isNull(int slot) const { return valueorder::isNull(at(slot)); }
    QVariant get(int slot) const { return at(slot); }
    bool textAt(int slot, QStringView &text) const
    {
        if (at(slot).typeId() != QMetaType::QString)
            return false;
        text = *static_cast<const QString *>(at(slot).constData());
        return true;
    }
    valueorder::Key key(int slot) const { return valueorder::keyOf(at(slot)); }
};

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

struct FilterExpression::Node
{
    enum Kind { And, Or, Not, Compare, IsNull, Like } kind;
    std::unique_ptr<Node> left, right;

    // Conditions, as written.
    QString fieldName;
    int position = 0;
    Op op = Op::Equal;
    bool negated = false; // IS NOT NULL, NOT LIKE
    Token literal;
    QString opText;

    // Bound.
    const Field *field = nullptr;
    int slot = -1;
    QVariant value;
    QStringList pieces; // LIKE
    Qt::CaseSensitivity cs = Qt::CaseSensitive;
    bool text = false;
    bool padded = false; // CHAR: trailing blanks do not count

    explicit Node(Kind k)
        : kind(k)
    {
    }

    template <typename Values>
    Truth eval(const Values &values) const
    {
        switch (kind) {
        case And: {
            const Truth a = left->eval(values);
            if (a == Truth::False)
                return a;
            const Truth b = right->eval(values);
            return b == Truth::False ? b : (a == Truth::True && b == Truth::True ? Truth::True : Truth::Unknown);
        }
        case Or: {
            const Truth a = left->eval(values);
            if (a == Truth::True)
                return a;
            const Truth b = right->eval(values);
            return b == Truth::True ? b : (a == Truth::False && b == Truth::False ? Truth::False : Truth::Unknown);
        }
        case Not:
            return negate(left->eval(values));
        default:
            break;
        }
        if (slot < 0 || slot >= values.size())
            return Truth::Unknown;
        const bool null = values.isNull(slot);
        if (kind == IsNull)
            return null != negated ? Truth::True : Truth::False;
        if (null)
            return Truth::Unknown;
        if (kind == Like || text) {
            QString owned;
            QStringView s;
            if (!values.textAt(slot, s)) {
                owned = values.get(slot).toString();
                s = owned;
            }
            if (padded)
                s = trimmedRight(s);
            if (kind == Like)
                return like(s, pieces, cs) != negated ? Truth::True : Truth::False;
            return holds(s.compare(*static_cast<const QString *>(value.constData()), cs));
        }
        return holds(valueorder::compare(values.key(slot), valueorder::keyOf(value), cs));
    }

    Truth holds(int c) const
    {
        bool r = false;
        switch (op) {
        case Op::Equal: r = c == 0; break;
        case Op::NotEqual: r = c != 0; break;
        case Op::Less: r = c < 0; break;
        case Op::Greater: r = c > 0; break;
        case Op::LessEqual: r = c <= 0; break;
        case Op::GreaterEqual: r = c >= 0; break;
        }
        return r ? Truth::True : Truth::False;
    }

    void collect(std::vector<const Field *> &out) const
    {
        if (left)
            left->collect(out);
        if (right)
            right->collect(out);
        if (field)
            out.push_back(field);
    }

    void bind(const Dataset &dataset, const std::function<int(const Field *)> &slotOf, Qt::CaseSensitivity sensitivity)
    {
        if (left)
            left->bind(dataset, slotOf, sensitivity);
        if (right)
            right->bind(dataset, slotOf, sensitivity);
        if (kind == And || kind == Or || kind == Not)
            return;
        const Field *f = dataset.findField(fieldName);
        if (!f)
            fail(QStringLiteral("el campo «%1» no existe%2").arg(fieldName, at(position)));
        field = f;
        slot = slotOf(f);
        cs = sensitivity;
        text = f->isText();
        padded = f->dataType() == db::FieldType::Char;
        if (kind == IsNull)
            return;
        if (f->dataType() == db::FieldType::BlobBinary)
            fail(QStringLiteral("no se puede filtrar por el campo «%1»%2").arg(fieldName, at(position)));
        if (kind == Like) {
            if (!text)
                fail(QStringLiteral("LIKE sólo vale para campos de texto, y «%1» no lo es%2").arg(fieldName, at(position)));
            if (literal.kind != TokenKind::Text)
                fail(QStringLiteral("el patrón de LIKE va entre comillas%1").arg(at(literal.position)));
            pieces = literal.text.split('%');
            if (padded)
                pieces.back() = trimmedRight(pieces.back()).toString();
            return;
        }
        value = convert(*f);
    }

    QVariant convert(const Field &f) const
    {
        const QString &lit = literal.text;
        const QString where = at(literal.position);
        if (text) {
            if (literal.kind != TokenKind::Text)
                fail(QStringLiteral("el valor para «%1» es texto y va entre comillas%2").arg(fieldName, where));
            return padded ? trimmedRight(lit).toString() : lit;
        }
        if (literal.kind == TokenKind::Word) { // TRUE or FALSE
            if (f.dataType() != db::FieldType::Boolean)
                fail(QStringLiteral("«%1» no es un valor para el campo «%2»%3").arg(lit, fieldName, where));
            return lit.compare(QLatin1String("TRUE"), Qt::CaseInsensitive) == 0;
        }
        if (f.isNumeric()) {
            const QString number = lit.trimmed();
            bool ok = false;
            const bool integral = !number.contains('.') && !number.contains('e', Qt::CaseInsensitive);
            if (integral) {
                const qlonglong v = QLocale::c().toLongLong(number, &ok);
                if (ok)
                    return v;
            }
            const double d = QLocale::c().toDouble(number, &ok);
            if (!ok || !std::isfinite(d))
                fail(QStringLiteral("«%1» no es un número válido para el campo «%2»%3").arg(lit, fieldName, where));
            return d;
        }
        if (f.dataType() == db::FieldType::Boolean)
            fail(QStringLiteral("el campo «%1» se compara con TRUE o FALSE%2").arg(fieldName, where));
        if (literal.kind != TokenKind::Text)
            fail(QStringLiteral("la fecha o la hora para «%1» va entre comillas%2").arg(fieldName, where));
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
            if (!d.isValid())
                fail(QStringLiteral("«%1» no es una fecha válida (aaaa/mm/dd o aaaa/mm/dd hh:nn:ss)%2").arg(lit, where));
            if (hasTime)
                return db::wallClock(d, time);
            return d;
        }
        fail(QStringLiteral("no se puede filtrar por el campo «%1»%2").arg(fieldName, where));
    }
};

namespace {

class Parser
{
public:
    explicit Parser(const QString &text)
        : m_tokens(tokenize(text))
    {
    }

    std::unique_ptr<FilterExpression::Node> parseAll()
    {
        auto node = parseOr();
        if (peek().kind != TokenKind::End)
            fail(QStringLiteral("sobra «%1»%2").arg(peek().text, at(peek().position)));
        return node;
    }

private:
    using Node = FilterExpression::Node;

    const Token &peek() const { return m_tokens[m_pos]; }
    Token take() { return m_tokens[m_pos < m_tokens.size() - 1 ? m_pos++ : m_pos]; }

    bool isKeyword(const Token &t, const char *word) const
    {
        return t.kind == TokenKind::Word && t.text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0;
    }

    bool isAnyKeyword(const Token &t) const
    {
        for (const char *w : {"AND", "OR", "NOT", "IS", "NULL", "LIKE", "TRUE", "FALSE"})
            if (isKeyword(t, w))
                return true;
        return false;
    }

    QString shown(const Token &t) const
    {
        return t.kind == TokenKind::End ? QStringLiteral("el final") : QStringLiteral("«%1»").arg(t.text);
    }

    std::unique_ptr<Node> join(Node::Kind kind, std::unique_ptr<Node> a, std::unique_ptr<Node> b)
    {
        auto n = std::make_unique<Node>(kind);
        n->left = std::move(a);
        n->right = std::move(b);
        return n;
    }

    std::unique_ptr<Node> parseOr()
    {
        auto node = parseAnd();
        while (isKeyword(peek(), "OR")) {
            take();
            node = join(Node::Or, std::move(node), parseAnd());
        }
        return node;
    }

    std::unique_ptr<Node> parseAnd()
    {
        auto node = parseNot();
        while (isKeyword(peek(), "AND")) {
            take();
            node = join(Node::And, std::move(node), parseNot());
        }
        return node;
    }

    std::unique_ptr<Node> parseNot()
    {
        if (isKeyword(peek(), "NOT")) {
            take();
            auto n = std::make_unique<Node>(Node::Not);
            n->left = parseNot();
            return n;
        }
        if (peek().kind == TokenKind::Open) {
            const Token open = take();
            auto inner = parseOr();
            if (peek().kind != TokenKind::Close)
                fail(QStringLiteral("falta cerrar el paréntesis abierto%1; se encontró %2")
                         .arg(at(open.position), shown(peek())));
            take();
            return inner;
        }
        return parseCondition();
    }

    std::unique_ptr<Node> parseCondition()
    {
        const Token name = take();
        if (!(name.kind == TokenKind::QuotedName || (name.kind == TokenKind::Word && !isAnyKeyword(name))))
            fail(QStringLiteral("se esperaba un nombre de campo y se encontró %1%2").arg(shown(name), at(name.position)));
        auto n = std::make_unique<Node>(Node::Compare);
        n->fieldName = name.text.trimmed();
        n->position = name.position;
        const Token op = take();
        if (isKeyword(op, "IS")) {
            n->kind = Node::IsNull;
            if (isKeyword(peek(), "NOT")) {
                take();
                n->negated = true;
            }
            const Token null = take();
            if (!isKeyword(null, "NULL"))
                fail(QStringLiteral("se esperaba NULL y se encontró %1%2").arg(shown(null), at(null.position)));
            return n;
        }
        if (isKeyword(op, "NOT") || isKeyword(op, "LIKE")) {
            n->kind = Node::Like;
            if (isKeyword(op, "NOT")) {
                n->negated = true;
                const Token likeWord = take();
                if (!isKeyword(likeWord, "LIKE"))
                    fail(QStringLiteral("se esperaba LIKE después de NOT%1").arg(at(likeWord.position)));
            }
            n->opText = QStringLiteral("LIKE");
            n->literal = takeLiteral(n->opText);
            return n;
        }
        if (op.kind != TokenKind::Operator)
            fail(QStringLiteral("se esperaba un operador después de «%1» y se encontró %2%3")
                     .arg(n->fieldName, shown(op), at(op.position)));
        static const std::pair<const char *, Op> ops[] = {
            {"=", Op::Equal},         {"<>", Op::NotEqual},      {"!=", Op::NotEqual}, {"<", Op::Less},
            {">", Op::Greater},       {"<=", Op::LessEqual},     {">=", Op::GreaterEqual},
        };
        for (const auto &[text, value] : ops)
            if (op.text == QLatin1String(text))
                n->op = value;
        n->opText = op.text;
        n->literal = takeLiteral(op.text);
        return n;
    }

    Token takeLiteral(const QString &after)
    {
        const Token t = take();
        if (isKeyword(t, "NULL"))
            fail(QStringLiteral("nada es igual ni distinto de NULL: use IS NULL o IS NOT NULL%1").arg(at(t.position)));
        if (t.kind == TokenKind::Text || t.kind == TokenKind::Number || isKeyword(t, "TRUE") || isKeyword(t, "FALSE"))
            return t;
        fail(QStringLiteral("se esperaba un valor después de «%1» y se encontró %2%3").arg(after, shown(t), at(t.position)));
    }

    std::vector<Token> m_tokens;
    size_t m_pos = 0;
};

} // namespace

FilterExpression::FilterExpression() = default;
FilterExpression::~FilterExpression() = default;
FilterExpression::FilterExpression(FilterExpression &&other) noexcept = default;
FilterExpression &FilterExpression::operator=(FilterExpression &&other) noexcept = default;

FilterExpression FilterExpression::parse(const QString &text)
{
    FilterExpression e;
    e.m_text = text;
    if (!text.trimmed().isEmpty())
        e.m_root = Parser(text).parseAll();
    return e;
}

void FilterExpression::bind(const Dataset &dataset, const std::function<int(const Field *)> &slotOf,
                            FilterOptions options)
{
    if (m_root)
        m_root->bind(dataset, slotOf, options & filtering::CaseInsensitive ? Qt::CaseInsensitive : Qt::CaseSensitive);
}

bool FilterExpression::matches(const std::vector<QVariant> &values) const
{
    return !m_root || m_root->eval(VariantValues{values}) == Truth::True;
}

bool FilterExpression::matches(const PackedRow &values) const
{
    return !m_root || m_root->eval(PackedValues{values}) == Truth::True;
}

std::vector<const Field *> FilterExpression::fields() const
{
    std::vector<const Field *> out;
    if (m_root)
        m_root->collect(out);
    return out;
}

} // namespace tolvana::data
