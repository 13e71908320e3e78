/*
 * Gives a test a fresh embedded database with 50 members in a temporary folder, and engines that
 * back it up and restore it. SetUp creates the database and leaves a started transaction; exec and
 * addMembers commit it and start it again, so the next call finds one running. An engine's hooks
 * close this connection before a restore and reopen it after, noting the calls in hookCalls, while
 * messages collect in errors and informations. Between close and open there is no transaction, so
 * members, exec and addMembers must not be called then.
 */
#include "tests/resguardos/EngineFixture.h"

#include "modules/resguardos/engine/Archiver.h"
#include "platform/config/Folders.h"
#include "platform/db/Statement.h"
#include "tests/support/DatabaseFixture.h"

#include <QDir>
#include <QFile>

namespace tolvana::test {

bool MemoryPrefStore::Save(const QString &Section, const QString &Key, const QString &Value)
{
    if (Section != QLatin1String("CopiaSeguridad"))
        return false;
    m_values[Key] = Value;
    return true;
}

bool MemoryPrefStore::Load(const QString &Section, const QString &Key, QString &Value)
{
    // A false answer leaves Value as the caller set it.
    if (Section != QLatin1String("CopiaSeguridad") || !m_values.contains(Key))
        return false;
    Value = m_values.value(Key);
    return true;
}

void EngineFixture::SetUp()
{
    ASSERT_TRUE(m_folder.isValid());
    settings.set(QStringLiteral("Directorio"), backupFolder());
    m_database = std::make_unique<db::Database>(databasePath(), embeddedParameters());
    m_database->create();
    m_transaction = std::make_unique<db::Transaction>(*m_database);
    m_transaction->start();
    exec(QStringLiteral("CREATE TABLE socios (id INTEGER NOT NULL PRIMARY KEY, "
                        "nombre VARCHAR(60), notas BLOB SUB_TYPE TEXT)"));
    m_transaction->commit();
    m_transaction->start();
    addMembers(50);
}

void EngineFixture::TearDown()
{
    close();
}

void EngineFixture::open()
{
    m_database->open();
    m_transaction = std::make_unique<db::Transaction>(*m_database);
    m_transaction->start();
}

void EngineFixture::close()
{
    // The transaction goes first because it works on the database. When SetUp stops at its first
    // assertion, TearDown still gets here and there is no database yet.
    m_transaction.reset();
    if (m_database)
        m_database->close();
}

std::unique_ptr<TbkDataModule> EngineFixture::engine(const QString &databaseName)
{
    auto engine = std::make_unique<TbkDataModule>(databaseName, embeddedParameters(), &settings);
    // The hooks capture this, so the engine must not outlive the fixture.
    engine->BeforeRestore = [this] {
        hookCalls << QStringLiteral("before");
        close();
    };
    engine->AfterRestore = [this](bool restored) {
        hookCalls << (restored ? QStringLiteral("after restored") : QStringLiteral("after failed"));
        open();
    };
    engine->OnError = [this](const QString &text) { errors << text; };
    engine->OnInformation = [this](const QString &text) { informations << text; };
    return engine;
}

std::unique_ptr<TbkDataModule> EngineFixture::backupEngine(bool comprimir, const QString &clave,
                                                           const QDateTime &fecha)
{
    auto made = engine();
    made->SetComprimir(comprimir);
    made->SetClave(clave);
    made->SetFecha(fecha);
    made->SetIdentificador(QStringLiteral("qwertyuiopasdfghjklzxcvbnmqwertyuiopasdf"));
    return made;
}

QDateTime EngineFixture::fixedDate()
{
    return QDateTime(QDate(2026, 3, 14), QTime(9, 26, 53));
}

void EngineFixture::addMembers(int rows, int firstId)
{
    db::Statement insert(*m_database, *m_transaction);
    insert.prepare(QStringLiteral("INSERT INTO socios VALUES (:id, :nombre, :notas)"));
    for (int i = firstId; i < firstId + rows; ++i) {
        insert.setParameter(QStringLiteral("id"), i);
        insert.setParameter(QStringLiteral("nombre"), QStringLiteral("Muñoz Ibáñez € %1").arg(i));
        // The text is repeated before arg fills every %1: member 13 gets 13 % 7 + 1 = 7 lines, all
        // with 13, and member 14 gets one.
        insert.setParameter(QStringLiteral("notas"),
                            QStringLiteral("Notas del socio %1: «ç»\n").repeated(i % 7 + 1).arg(i));
        insert.execute();
    }
    m_transaction->commit();
    m_transaction->start();
}

QString EngineFixture::members()
{
    db::Statement select(*m_database, *m_transaction);
    select.prepare(QStringLiteral("SELECT id, nombre, notas FROM socios ORDER BY id"));
    select.execute();
    QStringList rows;
    while (select.fetch())
        rows << select.value(0).toString() + '|' + select.value(1).toString() + '|' +
                    select.value(2).toString();
    return rows.join('\n');
}

void EngineFixture::exec(const QString &sql)
{
    db::Statement::executeImmediate(*m_database, *m_transaction, sql);
    m_transaction->commit();
    m_transaction->start();
}

QStringList EngineFixture::filesIn(const QString &folder)
{
    // Folders are listed too, so a work folder left behind shows up; a folder that does not exist
    // gives an empty list.
    return QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

QByteArray EngineFixture::readFile(const QString &path)
{
    QFile file(path);
    // A missing file and an empty one both give empty bytes.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

void EngineFixture::writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // The folder must already exist. A failed assertion ends this function but not the test that
    // called it.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

QString EngineFixture::logText(const QString &name)
{
    return QString::fromUtf8(readFile(getUserFolder() + name));
}

} // namespace tolvana::test
