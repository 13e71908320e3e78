#include "platform/db/Services.h"

#include "platform/db/DatabaseError.h"
#include "platform/db/DatabaseName.h"
#include "platform/db/StatusVector_p.h"
#include "platform/text/Cp1252.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QStringList>
#include <chrono>
#include <exception>
#include <ibase.h>
#include <thread>

namespace tolvana::db {

namespace {

// Short enough that a raised cancel flag stops the lines within a second, long enough that a quiet
// service (gbak says nothing while it copies a big table) is not polled in a busy loop.
constexpr ISC_LONG readTimeoutSeconds = 1;
// A line of gbak output is short; a buffer this size never splits one in practice, and a split
// line is still put together again below.
constexpr int responseBufferSize = 16 * 1024;

class ParameterBlock
{
public:
    void add(char tag) { m_bytes.append(tag); }

    // Attach blocks carry one-byte lengths, action blocks two-byte ones.
    void addShortString(char tag, const QByteArray &value)
    {
        if (value.size() > 255)
            throw ClientError(QStringLiteral("Parámetro demasiado largo para el servicio"));
        m_bytes.append(tag);
        m_bytes.append(static_cast<char>(value.size()));
        m_bytes.append(value);
    }

    void addString(char tag, const QByteArray &value)
    {
        if (value.size() > 0xFFFF)
            throw ClientError(QStringLiteral("Ruta demasiado larga para el servicio"));
        m_bytes.append(tag);
        m_bytes.append(static_cast<char>(value.size() & 0xFF));
        m_bytes.append(static_cast<char>((value.size() >> 8) & 0xFF));
        m_bytes.append(value);
    }

    void addInteger(char tag, quint32 value)
    {
        m_bytes.append(tag);
        for (int shift = 0; shift < 32; shift += 8)
            m_bytes.append(static_cast<char>((value >> shift) & 0xFF));
    }

    const QByteArray &bytes() const { return m_bytes; }
    unsigned short size() const { return static_cast<unsigned short>(m_bytes.size()); }

private:
    QByteArray m_bytes;
};

DatabaseError errorWithDetails(ISC_STATUS code, const QStringList &details)
{
    const ISC_STATUS status[] = {isc_arg_gds, code, isc_arg_end};
    const DatabaseError base = internal::makeError(status);
    QString message = base.message();
    for (const QString &line : details)
        message += '\n' + line;
    return DatabaseError(base.code(), message, base.codes(), base.sqlCode());
}

class ServiceConnection
{
public:
    ServiceConnection(const QString &manager, const QString &user, const QString &password)
    {
        ParameterBlock spb;
        spb.add(isc_spb_version);
        spb.add(isc_spb_current_version);
        // The names and the password travel as UTF-8, said so, as for a database attachment.
        spb.addShortString(isc_spb_utf8_filename, QByteArray());
        if (!user.isEmpty())
            spb.addShortString(isc_spb_user_name, user.toUtf8());
        if (!password.isEmpty())
            spb.addShortString(isc_spb_password, password.toUtf8());
        const QByteArray name = QFile::encodeName(manager);
        ISC_STATUS_ARRAY status;
        isc_service_attach(status, 0, name.constData(), &m_handle, spb.size(), spb.bytes().data());
        internal::check(status);
    }

    ~ServiceConnection()
    {
        ISC_STATUS_ARRAY status;
        if (m_handle)
            isc_service_detach(status, &m_handle);
    }

    ServiceConnection(const ServiceConnection &) = delete;
    ServiceConnection &operator=(const ServiceConnection &) = delete;

    void start(const ParameterBlock &request)
    {
        ISC_STATUS_ARRAY status;
        isc_service_start(status, &m_handle, nullptr, request.size(), request.bytes().data());
        internal::check(status);
    }

    enum class Read {
        Line,    // `data` ends a line
        Partial, // `data` (maybe empty) is the start of a line still coming
        End,     // no more output, or an empty line: isRunning() tells
    };

    // Throws DatabaseError when the query fails; a service that failed reports its error here.
    Read read(QByteArray &data)
    {
        ParameterBlock send;
        send.addInteger(isc_info_svc_timeout, static_cast<quint32>(readTimeoutSeconds));
        const char items[] = {isc_info_svc_line};
        char buffer[responseBufferSize];
        ISC_STATUS_ARRAY status;
        isc_service_query(status, &m_handle, nullptr, send.size(), send.bytes().data(),
                          sizeof items, items, sizeof buffer, buffer);
        internal::check(status);

        data.clear();
        bool partial = false;
        const char *p = buffer;
        const char *const end = buffer + sizeof buffer;
        while (p < end && *p != isc_info_end) {
            switch (*p++) {
            case isc_info_svc_line: {
                if (end - p < 2)
                    throw ClientError(QStringLiteral("Respuesta del servicio mal formada"));
                const int length = static_cast<int>(isc_vax_integer(p, 2));
                p += 2;
                if (length > end - p)
                    throw ClientError(QStringLiteral("Respuesta del servicio mal formada"));
                data = QByteArray(p, length);
                p += length;
                break;
            }
            case isc_info_svc_timeout: // nothing more within the timeout
            case isc_info_data_not_ready:
            case isc_info_truncated: // the line goes on in the next answer
                partial = true;
                break;
            default:
                throw ClientError(QStringLiteral("Respuesta del servicio inesperada"));
            }
        }
        if (partial)
            return Read::Partial;
        return data.isEmpty() ? Read::End : Read::Line;
    }

    bool isRunning()
    {
        const char items[] = {isc_info_svc_running};
        char buffer[16] = {};
        ISC_STATUS_ARRAY status;
        isc_service_query(status, &m_handle, nullptr, 0, nullptr, sizeof items, items,
                          sizeof buffer, buffer);
        internal::check(status);
        if (buffer[0] != isc_info_svc_running)
            throw ClientError(QStringLiteral("Respuesta del servicio inesperada"));
        return isc_vax_integer(buffer + 1, 4) != 0;
    }

private:
    isc_svc_handle m_handle = 0;
};

// The embedded engine runs a service in a thread of this process, and that thread goes on
// tidying up for a moment after the service has said it ended and its handle is gone. A client
// shut down in that moment unloads the engine under it and the process crashes as it exits (seen
// after a failed restore). So a local service returns only once the threads it added are gone,
// within a bounded wait.
class EngineThreadsSettle
{
public:
    explicit EngineThreadsSettle(bool local) : m_before(local ? threadCount() : -1) {}
    EngineThreadsSettle(const EngineThreadsSettle &) = delete;
    EngineThreadsSettle &operator=(const EngineThreadsSettle &) = delete;
    ~EngineThreadsSettle()
    {
        if (m_before < 0)
            return;
        // The engine may also keep threads of its own for a while (the restored database's
        // helpers), so the wait ends as well once no thread has gone for a settling time.
        qsizetype last = threadCount();
        int steady = 0;
        for (int waited = 0; waited < 2000 && last > m_before && steady < 200; waited += 10) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            const qsizetype now = threadCount();
            steady = now < last ? 0 : steady + 10;
            last = now;
        }
    }

private:
    static qsizetype threadCount()
    {
        return QDir(QStringLiteral("/proc/self/task"))
            .entryList(QDir::Dirs | QDir::NoDotAndDotDot)
            .size();
    }

    qsizetype m_before;
};

struct Job
{
    ParameterBlock request;
    QString manager;
    // The line gbak writes only when the job went through to the end. Checked because some
    // failures end the service without an error status: a restore from a backup file that stops
    // short "asks for the next volume", gets no answer and ends quietly with half a database.
    QLatin1String completionMarker;
    ISC_STATUS incompleteCode;
};

bool isErrorLine(QString line)
{
    if (line.startsWith(QLatin1String("gbak:")))
        line.remove(0, 5);
    return line.trimmed().startsWith(QLatin1String("ERROR:"));
}

ServiceResult run(const Job &job, const QString &user, const QString &password,
                  const ServiceLineCallback &onLine, const std::atomic<bool> *cancel)
{
    const EngineThreadsSettle settle(!job.manager.contains(QLatin1Char(':')));
    ServiceConnection service(job.manager, user, password);
    if (cancel && cancel->load())
        return ServiceResult::Cancelled;
    service.start(job.request);

    // From here on the call returns only once the service has ended: a client that goes away
    // does not stop it, so neither a cancel nor a failing callback may leave it writing.
    bool cancelled = false;
    std::exception_ptr callbackError;
    bool completed = false;
    QStringList errorLines;
    QString lastLine;
    QByteArray pending;

    const auto deliver = [&](const QByteArray &bytes) {
        QString line = QFile::decodeName(bytes);
        while (!line.isEmpty() && line.back().isSpace())
            line.chop(1);
        if (line.contains(job.completionMarker))
            completed = true;
        if (isErrorLine(line))
            errorLines << line;
        if (line.isEmpty())
            return;
        lastLine = line;
        if (cancelled || callbackError || !onLine)
            return;
        try {
            onLine(line);
        } catch (...) {
            callbackError = std::current_exception();
        }
    };

    for (;;) {
        if (cancel && cancel->load())
            cancelled = true;
        QByteArray data;
        ServiceConnection::Read read = ServiceConnection::Read::End;
        try {
            read = service.read(data);
        } catch (const DatabaseError &) {
            // The service's own failure comes back here once it has stopped. After a stop that
            // is just how the service ended, as long as it really did end.
            if (!cancelled && !callbackError)
                throw;
            bool stillRunning = true;
            try {
                stillRunning = service.isRunning();
            } catch (const Error &) {
            }
            if (stillRunning)
                throw;
            break;
        }
        if (read == ServiceConnection::Read::Partial) {
            pending += data;
            continue;
        }
        pending += data;
        deliver(pending);
        pending.clear();
        // An empty answer is both how the output ends and how an empty line reads.
        if (read == ServiceConnection::Read::End && !service.isRunning())
            break;
    }

    if (callbackError)
        std::rethrow_exception(callbackError);
    if (cancelled)
        return ServiceResult::Cancelled;
    if (!completed || !errorLines.isEmpty()) {
        QStringList details = errorLines;
        if (details.isEmpty() && !lastLine.isEmpty())
            details << lastLine;
        throw errorWithDetails(job.incompleteCode, details);
    }
    return ServiceResult::Completed;
}

// The service manager to attach to, and the database's name as that manager sees it.
std::pair<QString, QByteArray> locate(const QString &databaseName)
{
    const DatabaseName name = DatabaseName::parse(databaseName);
    return {name.serviceManager(), QFile::encodeName(name.path)};
}

} // namespace

ServiceResult backup(const QString &databaseName, const QString &backupFile, const QString &user,
                     const QString &password, const ServiceLineCallback &onLine,
                     const std::atomic<bool> *cancel)
{
    const auto [manager, database] = locate(databaseName);
    Job job{{},
            manager,
            QLatin1String("gbak:closing file, committing, and finishing"),
            isc_gbak_write_error};
    job.request.add(isc_action_svc_backup);
    job.request.addString(isc_spb_dbname, database);
    job.request.addString(isc_spb_bkp_file, QFile::encodeName(backupFile));
    job.request.add(isc_spb_verbose);
    return run(job, user, password, onLine, cancel);
}

ServiceResult restore(const QString &backupFile, const QString &databaseName, const QString &user,
                      const QString &password, const ServiceLineCallback &onLine,
                      const std::atomic<bool> *cancel)
{
    const auto [manager, database] = locate(databaseName);
    Job job{
        {}, manager, QLatin1String("gbak:finishing, closing, and going home"), isc_gbak_unexp_eof};
    job.request.add(isc_action_svc_restore);
    job.request.addString(isc_spb_bkp_file, QFile::encodeName(backupFile));
    job.request.addString(isc_spb_dbname, database);
    job.request.addInteger(isc_spb_options, isc_spb_res_replace);
    job.request.add(isc_spb_verbose);
    return run(job, user, password, onLine, cancel);
}

} // namespace tolvana::db
