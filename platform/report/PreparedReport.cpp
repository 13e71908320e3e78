/*
 * Turns a prepared report into bytes and back, and moves those bytes to and from disk. Saving runs
 * the report through Writer into a payload, then puts a header with its length and digest in
 * front; loading checks that header first and then walks the payload with Reader, in the order it
 * was written. The file functions wrap these two. Writer and Reader share stream settings and
 * field order, so a change to one needs the same change in the other.
 */
#include "platform/report/PreparedReport.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDataStream>
#include <QFile>
#include <QSaveFile>
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tolvana::report {

namespace {

// Magic, format version, payload length, SHA-1 of the payload, then the payload.
const QByteArray magic("TOLVRPT\x1a", 8);
constexpr quint16 formatVersion = 1;
// Comes to 34: version at 8, length at 10, digest at 14, payload from 34. The offsets in
// loadPreparedReport rely on this.
constexpr int headerSize = 8 + 2 + 4 + 20;
constexpr qint64 largestFile = 512ll * 1024 * 1024;
constexpr quint32 largestCount = 1000000;

QString refused()
{
    return QStringLiteral("El archivo no es un informe guardado o está dañado.");
}

void setError(QString *error, const QString &text)
{
    if (error)
        *error = text;
}

// Reads the payload checking every length against what is left, so a damaged count never asks
// for more memory than the file holds.
class Reader
{
public:
    explicit Reader(const QByteArray &bytes) : m_bytes(bytes) {}

    // Once a read fails this stays false and take() refuses the rest, so a caller can read several
    // fields and test once.
    bool ok() const { return m_ok; }
    bool atEnd() const { return m_pos == m_bytes.size(); }

    template <typename T> T number()
    {
        T value{};
        if (!take(sizeof(T)))
            return value;
        // take() has already moved m_pos past the value, so its bytes lie just behind m_pos.
        QDataStream s(m_bytes.mid(m_pos - qsizetype(sizeof(T)), sizeof(T)));
        s.setVersion(QDataStream::Qt_6_4);
        s.setFloatingPointPrecision(QDataStream::DoublePrecision);
        s >> value;
        return value;
    }
    double real()
    {
        const double v = number<double>();
        // Infinity and NaN are refused, so a loaded report has no such number in a page size or
        // rectangle.
        if (!std::isfinite(v))
            m_ok = false;
        return v;
    }
    QByteArray bytes()
    {
        const quint32 n = number<quint32>();
        if (!m_ok || !take(n))
            return {};
        return m_bytes.mid(m_pos - n, n);
    }
    QString string()
    {
        const QByteArray raw = bytes();
        // Each UTF-16 unit takes two bytes, low byte first: F1 00 gives U+00F1. An odd length
        // cannot be whole units.
        if (raw.size() % 2) {
            m_ok = false;
            return {};
        }
        QString s(raw.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i)
            s[i] = QChar(quint16(quint8(raw[2 * i]) | (quint8(raw[2 * i + 1]) << 8)));
        return s;
    }
    quint32 count()
    {
        const quint32 n = number<quint32>();
        if (n > largestCount)
            m_ok = false;
        // Zero after a failure, so the caller's loop does not run at all.
        return m_ok ? n : 0;
    }
    void fail() { m_ok = false; }

private:
    bool take(qint64 n)
    {
        if (!m_ok || n > m_bytes.size() - m_pos) {
            m_ok = false;
            return false;
        }
        m_pos += n;
        return true;
    }
    QByteArray m_bytes;
    qint64 m_pos = 0;
    bool m_ok = true;
};

class Writer
{
public:
    Writer() : m_stream(&m_bytes, QIODevice::WriteOnly)
    {
        m_stream.setVersion(QDataStream::Qt_6_4);
        m_stream.setFloatingPointPrecision(QDataStream::DoublePrecision);
    }
    template <typename T> void number(T v) { m_stream << v; }
    void bytes(const QByteArray &b)
    {
        m_stream << quint32(b.size());
        m_stream.writeRawData(b.constData(), int(b.size()));
    }
    void string(const QString &s)
    {
        QByteArray raw(s.size() * 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < s.size(); ++i) {
            raw[2 * i] = char(s[i].unicode() & 0xff);
            raw[2 * i + 1] = char(s[i].unicode() >> 8);
        }
        bytes(raw);
    }
    QByteArray result() const { return m_bytes; }

private:
    // Declared before m_stream, which writes into it, so it is built first and destroyed last.
    QByteArray m_bytes;
    QDataStream m_stream;
};

} // namespace

QStringList PreparedReport::pageTexts(int page) const
{
    QList<const PreparedItem *> texts;
    if (page < 0 || page >= pages.size())
        return {};
    for (const PreparedItem &item : pages[page].items)
        if (item.kind == ItemKind::Text)
            texts << &item;
    // Tops are compared exactly: an item at top 10.5 comes after one at 10 however far left it
    // lies. Items with the same top and left keep their page order.
    std::stable_sort(texts.begin(), texts.end(), [](const auto *a, const auto *b) {
        return a->rect.top() != b->rect.top() ? a->rect.top() < b->rect.top()
                                              : a->rect.left() < b->rect.left();
    });
    QStringList out;
    for (const auto *t : texts)
        out << t->text;
    return out;
}

QByteArray savePreparedReport(const PreparedReport &report)
{
    Writer w;
    w.string(report.title);
    w.number(quint32(report.pages.size()));
    for (const PreparedPage &page : report.pages) {
        w.number(page.size.width());
        w.number(page.size.height());
        w.number(quint32(page.items.size()));
        for (const PreparedItem &item : page.items) {
            w.number(quint8(item.kind));
            w.number(item.rect.x());
            w.number(item.rect.y());
            w.number(item.rect.width());
            w.number(item.rect.height());
            w.string(item.text);
            w.string(item.font);
            w.number(quint32(item.colour.rgba()));
            w.number(qint32(item.alignment));
            w.number(item.lineWidth);
            w.bytes(item.image);
        }
    }
    const QByteArray payload = w.result();
    QByteArray out = magic;
    // Append places version and length after the magic; plain WriteOnly would write over it.
    QDataStream header(&out, QIODevice::Append);
    header << formatVersion << quint32(payload.size());
    out += QCryptographicHash::hash(payload, QCryptographicHash::Sha1);
    out += payload;
    return out;
}

bool loadPreparedReport(const QByteArray &bytes, PreparedReport &report, QString *error)
{
    if (bytes.size() < headerSize || !bytes.startsWith(magic)) {
        setError(error, refused());
        return false;
    }
    QDataStream header(bytes.mid(8, 6));
    quint16 version = 0;
    quint32 length = 0;
    header >> version >> length;
    // Tested before the length and digest, so a file of another version gets its own message.
    if (version != formatVersion) {
        setError(error, QStringLiteral("El informe guardado es de una versión (%1) que este "
                                       "programa no conoce.")
                            .arg(version));
        return false;
    }
    const QByteArray payload = bytes.mid(headerSize);
    // A file cut short or with bytes added fails the length test before a digest is computed; a
    // damaged payload of the right length fails the digest.
    if (payload.size() != qsizetype(length) ||
        QCryptographicHash::hash(payload, QCryptographicHash::Sha1) != bytes.mid(14, 20)) {
        setError(error, refused());
        return false;
    }
    Reader r(payload);
    // Filled apart and assigned only at the end, so a refused file leaves the caller's report as
    // it was.
    PreparedReport out;
    out.title = r.string();
    const quint32 pages = r.count();
    for (quint32 p = 0; p < pages && r.ok(); ++p) {
        PreparedPage page;
        // Separate declarators are read left to right; as arguments of one QSizeF call the two
        // reads could run in either order.
        const double width = r.real(), height = r.real();
        page.size = QSizeF(width, height);
        const quint32 items = r.count();
        for (quint32 i = 0; i < items && r.ok(); ++i) {
            PreparedItem item;
            const quint8 kind = r.number<quint8>();
            // fail() does not leave the loop at once: the rest of this item reads as zeros and
            // empties, and the loops stop at their next test.
            if (kind < quint8(ItemKind::Text) || kind > quint8(ItemKind::Rich))
                r.fail();
            item.kind = ItemKind(kind);
            const double x = r.real(), y = r.real(), w = r.real(), h = r.real();
            item.rect = QRectF(x, y, w, h);
            item.text = r.string();
            item.font = r.string();
            item.colour = QColor::fromRgba(r.number<quint32>());
            item.alignment = r.number<qint32>();
            item.lineWidth = r.real();
            item.image = r.bytes();
            page.items << item;
        }
        out.pages << page;
    }
    if (!r.ok() || !r.atEnd()) {
        setError(error, refused());
        return false;
    }
    report = out;
    return true;
}

bool savePreparedReportFile(const PreparedReport &report, const QString &path, QString *error)
{
    QSaveFile file(path);
    // QSaveFile writes to a temporary file that commit() puts in place of the old one, so a failed
    // write leaves the earlier report intact.
    if (!file.open(QIODevice::WriteOnly) || file.write(savePreparedReport(report)) < 0 ||
        !file.commit()) {
        setError(error, QStringLiteral("No se pudo guardar el informe en %1: %2")
                            .arg(path, file.errorString()));
        return false;
    }
    return true;
}

bool loadPreparedReportFile(const QString &path, PreparedReport &report, QString *error)
{
    // Opened without waiting, so that a pipe with nobody at its other end does not hold the
    // program; then only a plain file is read, and no more of it than a saved report can hold: a
    // device or a pipe may never end.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        setError(error, QStringLiteral("No se pudo abrir %1: %2")
                            .arg(path, QString::fromLocal8Bit(std::strerror(errno))));
        return false;
    }
    QFile file;
    // Once this succeeds the QFile owns the descriptor and closes it on each return; only when it
    // fails must the descriptor be closed by hand.
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        setError(error, QStringLiteral("No se pudo abrir %1: %2").arg(path, file.errorString()));
        return false;
    }
    struct stat info
    {
    };
    // Asks the open descriptor, not the path, so the file tested is the one read.
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size > largestFile) {
        setError(error, refused());
        return false;
    }
    QByteArray bytes;
    bytes.reserve(qsizetype(info.st_size));
    // Reads pieces of at most 1 MiB, up to one byte beyond the limit: that extra byte shows a file
    // that has grown too large.
    while (bytes.size() <= largestFile) {
        const QByteArray part =
            file.read(std::min<qint64>(1 << 20, largestFile + 1 - bytes.size()));
        if (part.isEmpty())
            break;
        bytes += part;
    }
    if (bytes.size() > largestFile) { // it grew while it was read
        setError(error, refused());
        return false;
    }
    return loadPreparedReport(bytes, report, error);
}

QString preparedReportSuffix()
{
    return QStringLiteral("tri");
}

// The *.tri pattern has to match preparedReportSuffix().
QString preparedReportFilter()
{
    return QStringLiteral("Informes preparados (*.tri);;Todos los archivos (*)");
}

} // namespace tolvana::report
