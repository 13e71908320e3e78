#include "platform/config/PreferenceStore.h"

#include "platform/config/ConfigError.h"
#include "platform/config/FileLock_p.h"
#include "platform/config/Folders.h"
#include "platform/config/InvalidPathError.h"
#include "platform/config/PrivateFile_p.h"
#include "platform/sys/LogHook.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSet>
#include <QVector>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

namespace tolvana::config {

namespace {

using namespace std::chrono_literals;

// Long enough to gather the writes of one dialog into one file write, short enough that little is
// at risk if the program dies.
constexpr auto kFlushDelay = 250ms;
// After a failed write, do not hammer the disk or the log.
constexpr auto kRetryDelay = 5s;

void note(const QString &message)
{
    sys::logFailure(QStringLiteral("config"), message);
}

QString fold(const QString &name)
{
    return name.toCaseFolded();
}

// ---- paths

struct KeyPath
{
    QStringList names; // as given
    QString id;        // folded names joined by "/": the key's identity in the tree
};

struct ValuePath
{
    KeyPath key;
    QString name;
};

KeyPath makeKeyPath(const QStringList &names)
{
    QStringList folded;
    folded.reserve(names.size());
    for (const QString &n : names)
        folded << fold(n);
    return {names, folded.join(u'/')};
}

KeyPath checkedKeyPath(const QStringList &names, const QString &path)
{
    for (const QString &n : names)
        if (n.isEmpty())
            throw InvalidPathError(path);
    return makeKeyPath(names);
}

ValuePath parseValuePath(const QString &path)
{
    QStringList parts = path.split(u'/');
    const QString name = parts.takeLast();
    return {checkedKeyPath(parts, path), name};
}

KeyPath parseKeyPath(const QString &path)
{
    QString trimmed = path;
    if (trimmed.endsWith(u'/'))
        trimmed.chop(1);
    if (trimmed.isEmpty()) {
        if (!path.isEmpty())
            throw InvalidPathError(path);
        return {};
    }
    return checkedKeyPath(trimmed.split(u'/'), path);
}

// ---- the tree of keys

struct Value
{
    QString name; // case as first written
    QString data;
};

struct Key
{
    QString name;                // case as first written; empty for the root
    QMap<QString, Value> values; // by folded name
};

// Keys in one ordered map by folded full path, so a key's descendants are one contiguous run
// starting at "<id>/". Every ancestor of a key is present; the root ("") always is.
struct Tree
{
    QMap<QString, Key> keys;

    Tree() { keys.insert(QString(), Key{}); }

    static QString childPrefix(const QString &id) { return id.isEmpty() ? id : id + u'/'; }

    const Key *find(const KeyPath &path) const
    {
        const auto it = keys.constFind(path.id);
        return it == keys.cend() ? nullptr : &*it;
    }

    Key &ensure(const KeyPath &path)
    {
        QString id;
        for (qsizetype i = 0; i < path.names.size(); ++i) {
            if (i > 0)
                id += u'/';
            id += fold(path.names.at(i));
            if (!keys.contains(id))
                keys.insert(id, Key{path.names.at(i), {}});
        }
        return keys[path.id];
    }

    void set(const ValuePath &path, const QString &data)
    {
        Key &key = ensure(path.key);
        const QString folded = fold(path.name);
        const auto it = key.values.find(folded);
        if (it == key.values.end())
            key.values.insert(folded, Value{path.name, data});
        else
            it->data = data;
    }

    bool remove(const ValuePath &path)
    {
        const auto it = keys.find(path.key.id);
        return it != keys.end() && it->values.remove(fold(path.name)) > 0;
    }

    bool removeKey(const KeyPath &path)
    {
        if (path.id.isEmpty()) {
            const bool had = keys.size() > 1 || !keys.first().values.isEmpty();
            *this = Tree();
            return had;
        }
        if (keys.remove(path.id) == 0)
            return false;
        const QString prefix = childPrefix(path.id);
        auto it = keys.lowerBound(prefix);
        while (it != keys.end() && it.key().startsWith(prefix))
            it = keys.erase(it);
        return true;
    }

    QStringList childNames(const KeyPath &path) const
    {
        QStringList names;
        if (!keys.contains(path.id))
            return names;
        const QString prefix = childPrefix(path.id);
        for (auto it = keys.lowerBound(prefix); it != keys.cend() && it.key().startsWith(prefix);
             ++it) {
            const QStringView rest = QStringView(it.key()).mid(prefix.size());
            if (!rest.isEmpty() && !rest.contains(u'/'))
                names << it->name;
        }
        return names;
    }

    // The key's path with each element in its written case.
    QString displayPath(const QString &id) const
    {
        if (id.isEmpty())
            return id;
        QStringList names;
        qsizetype from = 0;
        for (;;) {
            const qsizetype slash = id.indexOf(u'/', from);
            names << keys.value(slash < 0 ? id : id.left(slash)).name;
            if (slash < 0)
                break;
            from = slash + 1;
        }
        return names.join(u'/');
    }
};

// ---- changes made by this process, replayed over what another program may have written

struct Change
{
    enum Kind { Set, Remove, RemoveKey };
    Kind kind;
    ValuePath path; // RemoveKey uses path.key only
    QString data;
};

// Each change sets its piece of the tree outright, whatever was there, so replaying changes that
// are already in the tree leaves it as it is.
void replay(Tree &tree, const QVector<Change> &changes)
{
    for (const Change &c : changes) {
        switch (c.kind) {
        case Change::Set:
            tree.set(c.path, c.data);
            break;
        case Change::Remove:
            tree.remove(c.path);
            break;
        case Change::RemoveKey:
            tree.removeKey(c.path.key);
            break;
        }
    }
}

// ---- the file
//
// {"version": 1, "keys": {"": {"": "root default"}, "DBDir": {"": "...", "Directorio": "..."}}}
// JSON strings carry any text (newlines, quotes, non-ASCII, empty names) without an escaping
// scheme of our own.

QByteArray toJson(const Tree &tree)
{
    QJsonObject keys;
    for (auto it = tree.keys.cbegin(); it != tree.keys.cend(); ++it) {
        QJsonObject values;
        for (const Value &v : it->values)
            values.insert(v.name, v.data);
        keys.insert(tree.displayPath(it.key()), values);
    }
    QJsonObject root;
    root.insert(QStringLiteral("version"), 1);
    root.insert(QStringLiteral("keys"), keys);
    return QJsonDocument(root).toJson(QJsonDocument::Indented);
}

bool fromJson(const QByteArray &bytes, Tree *tree, QString *error)
{
    QJsonParseError parseError;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &parseError);
    if (parseError.error != QJsonParseError::NoError) {
        *error = parseError.errorString();
        return false;
    }
    const QJsonValue keys = document.object().value(QStringLiteral("keys"));
    if (!document.isObject() || !keys.isObject()) {
        *error = QStringLiteral("no tiene la forma de un archivo de preferencias");
        return false;
    }
    Tree result;
    const QJsonObject keyObject = keys.toObject();
    for (auto it = keyObject.constBegin(); it != keyObject.constEnd(); ++it) {
        const QStringList names = it.key().isEmpty() ? QStringList() : it.key().split(u'/');
        if (names.contains(QString()) || !it.value().isObject()) {
            *error = QStringLiteral("la clave «%1» no es válida").arg(it.key());
            return false;
        }
        const KeyPath keyPath = makeKeyPath(names);
        result.ensure(keyPath);
        const QJsonObject values = it.value().toObject();
        for (auto v = values.constBegin(); v != values.constEnd(); ++v) {
            if (!v.value().isString()) {
                *error = QStringLiteral("el valor «%1» de la clave «%2» no es un texto")
                             .arg(v.key(), it.key());
                return false;
            }
            result.set({keyPath, v.key()}, v.value().toString());
        }
    }
    *tree = std::move(result);
    return true;
}

struct ReadResult
{
    enum Status { Missing, Loaded, Unreadable };
    Status status = Missing;
    Tree tree;
    QString error;
};

ReadResult readTree(const QString &path)
{
    ReadResult result;
    QFile file(path);
    if (!file.exists())
        return result;
    if (!file.open(QIODevice::ReadOnly)) {
        if (file.exists()) {
            result.status = ReadResult::Unreadable;
            result.error = file.errorString();
        }
        return result;
    }
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError) {
        result.status = ReadResult::Unreadable;
        result.error = file.errorString();
    } else if (fromJson(bytes, &result.tree, &result.error)) {
        result.status = ReadResult::Loaded;
    } else {
        result.status = ReadResult::Unreadable;
    }
    return result;
}

// Tells apart the versions of the file: every write is a new file renamed into place.
struct FileStamp
{
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    qint64 mtimeSeconds = 0;
    qint64 mtimeNanoseconds = 0;

    bool operator==(const FileStamp &) const = default;
};

FileStamp stampOf(const QString &path)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim.tv_sec, st.st_mtim.tv_nsec};
}

// Renames an unreadable file out of the way so the next write does not destroy what may still be
// recovered by hand. Called with the file lock held, after reading the file again under it, so it
// never moves a good file another program has just written.
bool keepAside(const QString &path, const QString &reason)
{
    const QString base = path + QStringLiteral(".corrupt-") +
                         QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString target = base;
    for (int n = 2; QFileInfo::exists(target); ++n)
        target = base + u'-' + QString::number(n);
    if (!QFile::rename(path, target)) {
        note(QStringLiteral("El archivo de preferencias «%1» no se puede leer (%2) ni apartar")
                 .arg(path, reason));
        return false;
    }
    note(
        QStringLiteral("El archivo de preferencias «%1» no se puede leer (%2); se ha apartado como "
                       "«%3» y se sigue sin sus valores")
            .arg(path, reason, target));
    return true;
}

} // namespace

// ---- the store

class PreferenceStore::Private
{
public:
    explicit Private(const QString &path)
        : filePath(QFileInfo(path).absoluteFilePath()), folder(QFileInfo(filePath).absolutePath()),
          lockPath(filePath + QStringLiteral(".lock"))
    {}

    const QString filePath;
    const QString folder;
    const QString lockPath;

    std::mutex mutex;         // guards everything below it
    Tree tree;                // the file as last read, with this object's changes applied
    FileStamp stamp;          // of the file the tree was read from or written to
    QVector<Change> pending;  // not yet handed to a flush
    QVector<Change> inFlight; // being written by a flush
    bool stopping = false;
    bool lastFlushFailed = false;
    QString lastFlushError;
    std::condition_variable wake;

    std::mutex flushMutex; // one flush at a time; taken before mutex
    std::thread flusher;

    void load();
    void refreshLocked();
    bool record(Change change);
    bool flushNow(QString *error);
    void flushInBackground();
    void stopWriter();
    void noteLost(const QString &error);
    void run();

private:
    bool writeMerged(const Tree &snapshot, Tree *written, FileStamp *writtenStamp, QString *error);
};

void PreferenceStore::Private::load()
{
    QDir().mkpath(folder); // a failure shows when the store is first written
    ReadResult read = readTree(filePath);
    if (read.status == ReadResult::Unreadable) {
        const FileLock lock(lockPath);
        read = readTree(filePath);
        if (read.status == ReadResult::Unreadable)
            keepAside(filePath, read.error);
    }
    if (read.status == ReadResult::Loaded)
        tree = std::move(read.tree);
    stamp = stampOf(filePath);
}

// Picks up another program's writes. A file that has turned unreadable is left to the next
// flush, which sets it aside; until then the values already read stay in use.
void PreferenceStore::Private::refreshLocked()
{
    const FileStamp now = stampOf(filePath);
    if (now == stamp)
        return;
    ReadResult read = readTree(filePath);
    stamp = now;
    if (read.status == ReadResult::Unreadable)
        return;
    tree = read.status == ReadResult::Loaded ? std::move(read.tree) : Tree();
    replay(tree, inFlight);
    replay(tree, pending);
}

// Applies the change to the tree at once, so this process reads its own writes, and queues it for
// the file. False, and nothing queued, when there was nothing to remove.
bool PreferenceStore::Private::record(Change change)
{
    {
        std::lock_guard lock(mutex);
        // Accepted now, the change would only wait for the same failure and be lost at exit while
        // its caller believed it saved.
        if (lastFlushFailed)
            throw ConfigError::cantWrite(filePath, lastFlushError);
        refreshLocked();
        switch (change.kind) {
        case Change::Set:
            // A value written again as it stands (the connection's settings at every start) gives
            // the file nothing to write.
            if (const Key *key = tree.find(change.path.key)) {
                const auto held = key->values.constFind(fold(change.path.name));
                if (held != key->values.cend() && held->data == change.data)
                    return true;
            }
            tree.set(change.path, change.data);
            break;
        case Change::Remove:
            if (!tree.remove(change.path))
                return false;
            break;
        case Change::RemoveKey:
            if (!tree.removeKey(change.path.key))
                return false;
            break;
        }
        pending.append(std::move(change));
    }
    wake.notify_all();
    return true;
}

bool PreferenceStore::Private::writeMerged(const Tree &snapshot, Tree *written,
                                           FileStamp *writtenStamp, QString *error)
{
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("no se puede crear la carpeta «%1»").arg(folder);
        return false;
    }
    const FileLock lock(lockPath);
    if (!lock.isLocked()) {
        *error = lock.errorString();
        return false;
    }
    ReadResult read = readTree(filePath);
    switch (read.status) {
    case ReadResult::Loaded:
        *written = std::move(read.tree);
        replay(*written, inFlight);
        break;
    case ReadResult::Missing:
        *written = Tree();
        replay(*written, inFlight);
        break;
    case ReadResult::Unreadable:
        if (!keepAside(filePath, read.error)) {
            *error = QStringLiteral("el archivo no se puede leer ni apartar: %1").arg(read.error);
            return false;
        }
        // Nothing left to merge with: what this object last saw is the best there is.
        *written = snapshot;
        break;
    }
    if (!writePrivateFile(filePath, toJson(*written), error))
        return false;
    *writtenStamp = stampOf(filePath);
    return true;
}

bool PreferenceStore::Private::flushNow(QString *error)
{
    std::lock_guard flushLock(flushMutex);
    Tree snapshot;
    {
        std::lock_guard lock(mutex);
        if (pending.isEmpty())
            return true;
        inFlight = std::move(pending);
        pending.clear();
        snapshot = tree;
    }
    // The file is read and written outside mutex so that readers are not held up by the disk;
    // inFlight is only changed with both locks held, so reading it here is safe.
    Tree written;
    FileStamp writtenStamp;
    const bool ok = writeMerged(snapshot, &written, &writtenStamp, error);

    std::lock_guard lock(mutex);
    if (ok) {
        tree = std::move(written);
        replay(tree, pending);
        stamp = writtenStamp;
        inFlight.clear();
    } else {
        inFlight += pending;
        pending = std::move(inFlight);
        inFlight.clear();
    }
    lastFlushFailed = !ok;
    lastFlushError = ok ? QString() : *error;
    return ok;
}

// The first failure of a run is logged, not each retry of it.
void PreferenceStore::Private::flushInBackground()
{
    bool failedBefore;
    {
        std::lock_guard lock(mutex);
        failedBefore = lastFlushFailed;
    }
    QString error;
    if (!flushNow(&error) && !failedBefore)
        note(QStringLiteral("No se pueden guardar las preferencias en «%1»: %2")
                 .arg(filePath, error));
}

void PreferenceStore::Private::stopWriter()
{
    {
        std::lock_guard lock(mutex);
        stopping = true;
    }
    wake.notify_all();
    if (flusher.joinable())
        flusher.join();
}

// One line per setting whose last change never reached the file, so the user can tell what to set
// again. Never the value: it may be a stored credential.
void PreferenceStore::Private::noteLost(const QString &error)
{
    QVector<Change> lost;
    {
        std::lock_guard lock(mutex);
        lost = pending;
    }
    // A later change of the same setting is the one that was lost.
    QSet<QString> seen;
    QStringList lines;
    for (auto it = lost.crbegin(); it != lost.crend(); ++it) {
        const bool wholeKey = it->kind == Change::RemoveKey;
        // Names hold no "/", so the last one parts the key from the value.
        const QString identity =
            wholeKey ? u'k' + it->path.key.id : u'v' + it->path.key.id + u'/' + fold(it->path.name);
        if (seen.contains(identity))
            continue;
        seen.insert(identity);
        QString path = it->path.key.names.join(u'/');
        if (!wholeKey)
            path += (path.isEmpty() ? QString() : QStringLiteral("/")) + it->path.name;
        switch (it->kind) {
        case Change::Set:
            lines.prepend(QStringLiteral("No se ha guardado el valor «%1»").arg(path));
            break;
        case Change::Remove:
            lines.prepend(QStringLiteral("No se ha borrado el valor «%1»").arg(path));
            break;
        case Change::RemoveKey:
            lines.prepend(QStringLiteral("No se ha borrado la clave «%1»").arg(path));
            break;
        }
    }
    for (const QString &line : std::as_const(lines))
        note(QStringLiteral("%1 en las preferencias «%2» (%3): el cambio se ha perdido")
                 .arg(line, filePath, error));
}

void PreferenceStore::Private::run()
{
    std::unique_lock lock(mutex);
    for (;;) {
        wake.wait(lock, [this] { return stopping || !pending.isEmpty(); });
        if (stopping)
            return;
        wake.wait_for(lock, lastFlushFailed ? kRetryDelay : std::chrono::milliseconds(kFlushDelay),
                      [this] { return stopping; });
        if (stopping)
            return; // the destructor writes what is left
        lock.unlock();
        flushInBackground();
        lock.lock();
    }
}

PreferenceStore::PreferenceStore(const QString &filePath) : d(std::make_unique<Private>(filePath))
{
    d->load();
    d->flusher = std::thread([this] { d->run(); });
}

PreferenceStore::~PreferenceStore()
{
    d->stopWriter();
    QString error;
    if (!d->flushNow(&error))
        d->noteLost(error);
}

void PreferenceStore::stopBackgroundWrites()
{
    d->stopWriter();
    // Logged even after earlier failures: this may be the last write before the program ends.
    QString error;
    if (!d->flushNow(&error))
        note(QStringLiteral("No se pueden guardar las preferencias en «%1»: %2")
                 .arg(d->filePath, error));
}

namespace {

struct SharedStores
{
    std::mutex mutex;
    std::map<QString, std::unique_ptr<PreferenceStore>> stores;
};

SharedStores &sharedStores()
{
    static SharedStores s;
    return s;
}

// Runs while QCoreApplication is being destroyed, when Qt is still whole: what is pending is
// written and the background writers end here, inside main, rather than among the exit handlers.
// A store written after this keeps its change until its destructor writes it at exit.
void flushSharedStores()
{
    SharedStores &s = sharedStores();
    std::lock_guard lock(s.mutex);
    for (auto &[path, store] : s.stores)
        store->stopBackgroundWrites();
}

} // namespace

PreferenceStore &PreferenceStore::shared(const QString &filePath)
{
    const QString path =
        QFileInfo(filePath.isEmpty() ? defaultFilePath() : filePath).absoluteFilePath();
    SharedStores &s = sharedStores();
    std::lock_guard lock(s.mutex);
    static const bool postRoutineAdded = [] {
        qAddPostRoutine(flushSharedStores);
        return true;
    }();
    Q_UNUSED(postRoutineAdded);
    std::unique_ptr<PreferenceStore> &store = s.stores[path];
    if (!store)
        store = std::make_unique<PreferenceStore>(path);
    return *store;
}

QString PreferenceStore::defaultFilePath()
{
    return configFolder() + QStringLiteral("preferencias.json");
}

QString PreferenceStore::filePath() const
{
    return d->filePath;
}

QString PreferenceStore::value(const QString &path) const
{
    const ValuePath p = parseValuePath(path);
    std::lock_guard lock(d->mutex);
    d->refreshLocked();
    const Key *key = d->tree.find(p.key);
    return key ? key->values.value(fold(p.name)).data : QString();
}

void PreferenceStore::setValue(const QString &path, const QString &value)
{
    d->record({Change::Set, parseValuePath(path), value});
}

bool PreferenceStore::remove(const QString &path)
{
    return d->record({Change::Remove, parseValuePath(path), {}});
}

bool PreferenceStore::exists(const QString &path) const
{
    const ValuePath p = parseValuePath(path);
    std::lock_guard lock(d->mutex);
    d->refreshLocked();
    const Key *key = d->tree.find(p.key);
    return key && key->values.contains(fold(p.name));
}

bool PreferenceStore::keyExists(const QString &keyPath) const
{
    const KeyPath p = parseKeyPath(keyPath);
    std::lock_guard lock(d->mutex);
    d->refreshLocked();
    return d->tree.find(p) != nullptr;
}

QStringList PreferenceStore::valueNames(const QString &keyPath) const
{
    const KeyPath p = parseKeyPath(keyPath);
    std::lock_guard lock(d->mutex);
    d->refreshLocked();
    QStringList names;
    if (const Key *key = d->tree.find(p))
        for (const Value &v : key->values)
            names << v.name;
    return names;
}

QStringList PreferenceStore::subkeyNames(const QString &keyPath) const
{
    const KeyPath p = parseKeyPath(keyPath);
    std::lock_guard lock(d->mutex);
    d->refreshLocked();
    return d->tree.childNames(p);
}

bool PreferenceStore::removeKey(const QString &keyPath)
{
    return d->record({Change::RemoveKey, {parseKeyPath(keyPath), {}}, {}});
}

void PreferenceStore::flush()
{
    QString error;
    if (!d->flushNow(&error))
        throw ConfigError::cantWrite(d->filePath, error);
}

void PreferenceStore::ensureWritable() const
{
    if (!QDir().mkpath(d->folder))
        throw ConfigError::cantWrite(d->folder, QStringLiteral("no se puede crear la carpeta"));
    if (::access(QFile::encodeName(d->folder).constData(), W_OK | X_OK) != 0)
        throw ConfigError::cantWrite(d->folder,
                                     QStringLiteral("no se puede escribir en la carpeta"));
    if (QFileInfo::exists(d->filePath) &&
        ::access(QFile::encodeName(d->filePath).constData(), W_OK) != 0)
        throw ConfigError::cantWrite(d->filePath, QStringLiteral("el archivo es de solo lectura"));
}

} // namespace tolvana::config
