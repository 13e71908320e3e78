/*
 * SetUp creates the register's table from the entity's own SQL, registers the entity class and
 * points the module's context at the test's database. nuevaCopia then takes the user's path: it
 * posts a row and turns the event loop until onBackupEnded reports how the backup went. fila goes
 * round all that and inserts a row by SQL, with no backup and no file, while storedRows reads the
 * table itself, not the entity's dataset. Message boxes can come from worker threads, so the lists
 * that keep them share one mutex, and TearDown stops the workers before it clears the context they
 * were given.
 */
#pragma once

// The register of backups over a real embedded database, its backups written into a folder of
// the test's, every message box answered (from any thread) and kept.
#include "modules/resguardos/BackupContext.h"
#include "modules/resguardos/BackupThreads.h"
#include "modules/resguardos/EntidadCopiaSeguridad.h"
#include "modules/resguardos/ProgressForm.h"
#include "platform/data/DataError.h"
#include "platform/data/Dataset.h"
#include "tests/entity/EntityFixture.h"
#include "tests/resguardos/EngineFixture.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMutex>
#include <QThread>

namespace tolvana::test {

class RegisterFixture : public EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        QStringList lines;
        TEntidadCopiaSeguridad::getCreateSQL(lines);
        TableDefinition::runSection(database(), transaction(), lines, 0);
        // The new table is usable only once its creation is committed; retaining keeps the same
        // transaction going for the test.
        transaction().commitRetaining();
        broker->addClass(TEntidadCopiaSeguridad::classRef());
        connectBroker();
        settings.set(QStringLiteral("Directorio"), backupFolder());
        setContext();
        SetRespuestaSilenciosa([this](const QString &msg, TMsgDlgType, TMsgDlgButtons) {
            // The thread is checked first because widgets may be looked at only from the GUI
            // thread; a worker's box therefore counts as not covered.
            const bool covered = QThread::currentThread() == qApp->thread() && progressShown();
            QMutexLocker lock(&m_mutex);
            m_messages << msg;
            if (covered)
                m_covered << msg;
            return answers.isEmpty() ? int(mrYes) : answers.takeFirst();
        });
    }
    void TearDown() override
    {
        // Workers go first: one still running could show a box and append to the lists, and
        // m_covered is read below without the lock.
        resguardos::stopAllAndWait();
        resguardos::BackupContext::setCurrent(std::nullopt);
        // A progress window stays on top: a box shown while one is on show is hidden under it.
        EXPECT_EQ(m_covered, QStringList());
        EntityFixture::TearDown();
    }

    // Replaces the whole context, so a call without an archiver also undoes an earlier one that
    // named it.
    void setContext(const QString &archiver = {})
    {
        resguardos::BackupContext context;
        context.databaseName = databasePath();
        context.parameters = embeddedParameters();
        context.store = &settings;
        context.archiver = archiver;
        resguardos::BackupContext::setCurrent(context);
    }

    TEntidadCopiaSeguridad *registro()
    {
        auto *entity = static_cast<TEntidadCopiaSeguridad *>(
            broker->getEntity(TEntidadCopiaSeguridad::Clase(), etMain));
        // Opening is also what swaps old stored passwords for the marker, so rows from fila must
        // be there before it; rows added later need a refresh.
        if (entity && !entity->GetActive())
            entity->Open();
        return entity;
    }

    // Adds a row the way the user does and waits for its backup; answers whether it succeeded.
    bool nuevaCopia(TEntidadCopiaSeguridad &e, const QString &clave, int comprimir,
                    const QDateTime &fecha = {})
    {
        data::Dataset &q = *e.Query;
        q.append();
        if (fecha.isValid())
            q.fieldByName("Fecha")->setValue(fecha);
        q.fieldByName("Clave")->setValue(clave.isEmpty() ? QVariant() : QVariant(clave));
        q.fieldByName("Comprimir")->setValue(comprimir);
        bool ended = false, success = false;
        // Set before the post so the end cannot be missed. It writes to this call's locals, hence
        // the reset below before they go.
        e.onBackupEnded = [&](bool ok) {
            ended = true;
            success = ok;
        };
        q.post();
        QElapsedTimer clock;
        clock.start();
        // The worker needs the GUI thread, so waiting without processing events would block both.
        // After two minutes the call gives up, fails the test and answers false.
        while (!ended && clock.elapsed() < 120000)
            QApplication::processEvents(QEventLoop::AllEvents, 20);
        e.onBackupEnded = {};
        EXPECT_TRUE(ended);
        return success;
    }

    void fila(int numero, const QDateTime &fecha, const QString &clave, int comprimir)
    {
        db::Statement st(database(), transaction());
        st.prepare("INSERT INTO CopiaSeguridad (Numero, Fecha, Identificador, Clave, Comprimir) "
                   "VALUES (:n, :f, :i, :c, :k)");
        st.setParameter("n", numero);
        st.setParameter("f", fecha);
        st.setParameter("i", QStringLiteral("identificador%1").arg(numero));
        st.setParameter("c", clave.isEmpty() ? QVariant() : QVariant(clave));
        st.setParameter("k", comprimir);
        st.execute();
        transaction().commitRetaining();
    }

    // SetUp does not create this folder; a test that puts a file in it before any backup must make
    // it first.
    QString backupFolder() const { return folder() + "/copias"; }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Replaces earlier content. A failed open fails the test but returns only from this helper, so
    // the test goes on.
    static void writeFile(const QString &path, const QByteArray &bytes)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
    }
    // Hidden files are listed too, so a leftover temporary file shows up; the order is by name.
    static QStringList filesIn(const QString &folder)
    {
        return QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name);
    }
    QStringList messages()
    {
        QMutexLocker lock(&m_mutex);
        return m_messages;
    }
    // One text for each row, in order of Numero: moment to the second, password column,
    // compression. A null password gives an empty middle, as in "yyyyMMddhhmmss||0".
    QStringList storedRows()
    {
        db::Statement st(database(), transaction());
        st.prepare("SELECT Fecha, Clave, Comprimir FROM CopiaSeguridad ORDER BY Numero");
        st.execute();
        QStringList rows;
        while (st.fetch())
            rows << st.value(0).toDateTime().toString("yyyyMMddhhmmss") + '|' +
                        st.value(1).toString() + '|' + st.value(2).toString();
        return rows;
    }

    static bool progressShown()
    {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (qobject_cast<TProgressForm *>(w) && w->isVisible())
                return true;
        return false;
    }

    // The context keeps this store's address, so the context must be cleared before the fixture is
    // destroyed.
    MemoryPrefStore settings;

private:
    QMutex m_mutex;
    QStringList m_messages;
    QStringList m_covered; // boxes shown while a progress window was on show
};

} // namespace tolvana::test
