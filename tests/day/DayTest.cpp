// A whole day at a gym's desk with the program as built: the real program with its five module
// files beside it, in folders of its own, driven by the test's input plug-in (DayDriver.cpp)
// through its windows. What the gym relies on is checked where it ends up: the database, the
// error log, the program's exit status and what its windows showed.
#include "platform/db/Database.h"
#include "platform/db/Statement.h"
#include "platform/db/Transaction.h"
#include "tests/support/TestEnvironment.h"
#include "tests/support/WidgetTesting.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMultiMap>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <iostream>

namespace tolvana::test {
namespace {

class DayTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_home.isValid());
        for (const char *sub : {"data", "config", "lock", "fotos"})
            QDir().mkpath(m_home.filePath(QLatin1String(sub)));
    }
    void TearDown() override
    {
        // What the driver saw, to tell a failed day's cause; the folder goes with the test.
        if (HasFailure()) {
            QFile file(m_home.filePath(QStringLiteral("notas")));
            if (file.open(QIODevice::ReadOnly))
                std::cout << "Driver's notes:\n" << file.readAll().toStdString() << std::flush;
        }
    }

    // One start of the program, playing one part of the day; its exit code.
    int start(const char *Fase)
    {
        QProcess program;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("TOLVANA_SILENT_MESSAGES"));
        env.remove(QStringLiteral("XDG_RUNTIME_DIR"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("QT_PLUGIN_PATH"), QStringLiteral(TOLVANA_DIA_PLUGINS));
        env.insert(QStringLiteral("QT_QPA_GENERIC_PLUGINS"), QStringLiteral("tolvanadia"));
        env.insert(QStringLiteral("HOME"), m_home.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), m_home.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_home.filePath(QStringLiteral("config")));
        env.insert(QStringLiteral("FIREBIRD_LOCK"), m_home.filePath(QStringLiteral("lock")));
        env.insert(QStringLiteral("TOLVANA_DIA_FASE"), QLatin1String(Fase));
        env.insert(QStringLiteral("TOLVANA_DIA_NOTAS"), m_home.filePath(QStringLiteral("notas")));
        env.insert(QStringLiteral("TOLVANA_DIA_FOTOS"),
                   QFileInfo(screenshotPath(QStringLiteral("x"))).absolutePath());
        program.setProcessEnvironment(env);
        program.setProcessChannelMode(QProcess::ForwardedChannels);
        program.start(QStringLiteral(TOLVANA_PROGRAM), {});
        if (!program.waitForFinished(180000)) {
            program.kill();
            program.waitForFinished();
            ADD_FAILURE() << Fase << ": the program did not end";
            return -1;
        }
        EXPECT_EQ(program.exitStatus(), QProcess::NormalExit) << Fase << ": crashed";
        return program.exitCode();
    }

    // What the driver saw, key by key, in order.
    QMultiMap<QString, QString> notes() const
    {
        QMultiMap<QString, QString> found;
        QFile file(m_home.filePath(QStringLiteral("notas")));
        if (file.open(QIODevice::ReadOnly | QIODevice::Text))
            for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
                const qsizetype at = line.indexOf(u'=');
                if (at > 0)
                    found.insert(line.left(at), line.mid(at + 1));
            }
        return found;
    }
    QStringList all(const char *Key) const
    {
        QStringList values = notes().values(QLatin1String(Key));
        std::reverse(values.begin(), values.end());
        return values;
    }
    QString last(const char *Key) const { return notes().value(QLatin1String(Key)); }

    QString errorLog() const
    {
        QFile file(m_home.filePath(QStringLiteral("data/tolvana/excps.log")));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // The text of a PDF the day printed, line by line as pdftotext lays it out, blanks folded,
    // dates and times as "dd/mm/aaaa" and "hh:mm".
    static QStringList pdfLines(const QString &Path)
    {
        if (Path.isEmpty())
            return {};
        QProcess run;
        run.start(QStringLiteral("pdftotext"),
                  {QStringLiteral("-layout"), Path, QStringLiteral("-")});
        if (!run.waitForFinished(30000))
            return {};
        QStringList lines;
        for (const QString &line : QString::fromUtf8(run.readAllStandardOutput()).split(u'\n'))
            if (!line.trimmed().isEmpty())
                lines << line.simplified()
                             .replace(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d{4}")),
                                      QStringLiteral("dd/mm/aaaa"))
                             .replace(QRegularExpression(QStringLiteral("\\d\\d:\\d\\d(:\\d\\d)?")),
                                      QStringLiteral("hh:mm"));
        return lines;
    }

    QList<QVariantList> query(const QString &Sql) const
    {
        db::Database base(m_home.filePath(QStringLiteral("data/tolvana/bases/tolvana10.fdb")),
                          {QStringLiteral("SYSDBA"), QStringLiteral("masterkey"), {}});
        base.open();
        db::Transaction t(base);
        t.start();
        db::Statement s(base, t);
        s.prepare(Sql);
        s.execute();
        QList<QVariantList> rows;
        while (s.fetch()) {
            QVariantList row;
            for (int i = 0; i < s.columnCount(); ++i)
                row << s.value(i);
            rows << row;
        }
        return rows;
    }

    QTemporaryDir m_home{TestEnvironment::instance()->root() + QStringLiteral("/dia-XXXXXX")};
};

// The error log, less what a first start writes by design (the database it has not created yet).
QString unexpectedEntries(const QString &Log)
{
    QStringList kept;
    for (const QString &entry : Log.split(QStringLiteral("\n-------"), Qt::SkipEmptyParts)) {
        if (entry.contains(QStringLiteral("No such file or directory")) &&
            entry.contains(QStringLiteral("tolvana10.fdb")))
            continue;
        kept << entry;
    }
    return kept.join(u'\n');
}

TEST_F(DayTest, AWholeDayAtTheDesk)
{
    // Morning, first start: the database is made with all its tables without a question, three
    // persons, a service with its timetable, an enrolment, a payment and a user.
    EXPECT_EQ(start("primera"), 0);
    EXPECT_EQ(all("inesperado"), QStringList());
    // Every step saw its outcome come (each waits for it a minute at most, however busy the
    // machine is).
    EXPECT_EQ(all("espera-agotada"), QStringList());
    EXPECT_EQ(all("mensaje"), QStringList({"No se encuentra la base de datos. ¿Desea crearla?",
                                           "¿Desea salir de Tolvana?"}));
    EXPECT_EQ(all("persona"), QStringList({"ok", "ok", "ok"}));
    EXPECT_EQ(last("prestacion"), "ok");
    EXPECT_EQ(last("horario"), "ok");
    EXPECT_EQ(last("inscripcion"), "ok");
    // The enrolments window shows Ana's fee as it opens.
    EXPECT_EQ(last("cuota"), "Cuota Mensual: $ 4500,00");
    EXPECT_EQ(last("pago"), "ok");
    // The file chooser speaks Spanish as the program does, opens in the user's home and then where
    // the last report went.
    EXPECT_EQ(last("boton-archivo").remove(u'&'), "Guardar");
    EXPECT_EQ(all("carpeta-archivo"),
              QStringList({m_home.path(), m_home.filePath(QStringLiteral("informes"))}));
    // A name with ".pdf" and a name without an extension under the PDF filter are both PDFs.
    EXPECT_EQ(QDir(m_home.filePath(QStringLiteral("informes"))).entryList(QDir::Files, QDir::Name),
              QStringList({"deudores.pdf", "estado.pdf"}));
    // Printed to PDF: the debtors list with Ana owing her fee, and after she paid, her statement.
    const QStringList deudores = pdfLines(last("deudores"));
    const QStringList estado = pdfLines(last("estado"));
    const auto money = [](const QStringList &Lines) { return Lines.filter(QStringLiteral("$")); };
    EXPECT_EQ(deudores.filter(QRegularExpression(QStringLiteral("Gómez|Núñez|Ruiz"))),
              QStringList({"Núñez, Ana Último movimiento: dd/mm/aaaa hh:mm"}));
    EXPECT_EQ(money(deudores),
              QStringList({"Teléfono: A Cobrar: $ 0,00", "Correo electrónico: Saldo: $ 4.500,00",
                           "Total Saldo: $ 4.500,00", "Total A Cobrar: $ 0,00"}));
    const QStringList cuenta = money(estado);
    // The fee (debt 4.500, nothing paid), then her payment (4.500 paid, no debt).
    EXPECT_TRUE(cuenta.value(0).contains(QRegularExpression(
        QStringLiteral("^dd/mm/aaaa hh:mm Pilates\\(\\w+\\).* \\$ 0,00 \\$ 4.500,00$"))))
        << cuenta.join(u'\n').toStdString();
    EXPECT_EQ(cuenta.value(1), "dd/mm/aaaa hh:mm $ 4.500,00 $ 0,00");
    EXPECT_EQ(cuenta.mid(2), QStringList({"Total Deuda: $ 4.500,00", "Total Pagos: $ 4.500,00",
                                          "Saldo a Pagar: $ 0,00"}));
    EXPECT_TRUE(estado.contains("Propietario: 2 - Núñez, Ana")) << estado.join(u'\n').toStdString();
    EXPECT_EQ(last("usuario"), "ok");
    EXPECT_EQ(unexpectedEntries(errorLog()), QString());
    const QList<QVariantList> personas =
        query(QStringLiteral("SELECT numero, dni, apellido FROM Persona ORDER BY numero"));
    ASSERT_EQ(personas.size(), 3);
    EXPECT_EQ(personas[1][1].toInt(), 30222333);
    EXPECT_EQ(personas[1][2].toString(), "Núñez");
    EXPECT_EQ(query(QStringLiteral("SELECT precio, COALESCE(cuenta, 0) FROM Inscripcion WHERE "
                                   "persona = 2")),
              QList<QVariantList>({{4500.0, 0}}));
    // Her month's fee, her payment, and the instructor's share of it (the gym keeps 30%).
    EXPECT_EQ(query(QStringLiteral("SELECT persona, COALESCE(debito, 0), COALESCE(credito, 0) "
                                   "FROM MovimientoCuenta ORDER BY numero")),
              QList<QVariantList>({{2, 4500.0, 0.0}, {2, 0.0, 4500.0}, {1, 0.0, 3150.0}}));
    EXPECT_EQ(query(QStringLiteral("SELECT nombre FROM Usuarios WHERE persona = 2")),
              QList<QVariantList>({{"ana"}}));

    // Afternoon, after a restart: the login, two backups, a person entered after them, and the
    // restores, with the windows open.
    EXPECT_EQ(start("segunda"), 0);
    EXPECT_EQ(all("inesperado"), QStringList());
    EXPECT_EQ(all("espera-agotada"), QStringList());
    EXPECT_EQ(all("copia-pendiente"), QStringList());
    EXPECT_EQ(last("ingreso"), "ana");
    EXPECT_EQ(last("titulo"), "Tolvana 1.0 [Núñez, Ana]");
    EXPECT_EQ(last("cuota-al-abrir"), "Cuota Mensual: $ 4500,00");
    EXPECT_EQ(last("cuota-instructor"), "Cuota Mensual: $ 0,00");
    EXPECT_EQ(last("cuota-de-nuevo"), "Cuota Mensual: $ 4500,00");
    EXPECT_TRUE(last("copia.7bk").endsWith(".7bk"));
    EXPECT_TRUE(last("copia.abk").endsWith(".abk"));
    EXPECT_EQ(last("personas-antes"), "4");
    // A wrong password says so, and nothing changes.
    EXPECT_TRUE(all("mensaje").contains(
        "La contraseña de la copia de seguridad no coincide, o bien el archivo está corrupto."));
    EXPECT_EQ(last("personas-tras-clave-erronea"), "4");
    // No progress window is on show over the outcome's box, which would hide its button.
    EXPECT_EQ(all("progreso-sobre-caja"), QStringList({"0", "0", "0"}));
    // A restore says it succeeded, and every window open shows the restored rows, also after
    // closing and opening it again.
    EXPECT_EQ(all("mensaje").count("La base de datos se ha restaurado correctamente."), 2);
    EXPECT_EQ(last("personas-restauradas"), "3");
    EXPECT_EQ(last("prestaciones-restauradas"), "1");
    EXPECT_EQ(last("personas-reabiertas"), "3");
    EXPECT_EQ(last("personas-restauradas-clave"), "3");
    EXPECT_EQ(query(QStringLiteral("SELECT COUNT(*) FROM Persona")), QList<QVariantList>({{3}}));
    // The configuration dialog accepted, help asked for and the about box closed.
    EXPECT_EQ(last("configuracion"), "Configuración");
    EXPECT_EQ(all("mensaje").filter("archivo de ayuda"),
              QStringList({"El archivo de ayuda requerido no está instalado en el equipo"}));
    EXPECT_EQ(last("acerca"), "Tolvana 1.0 [Núñez, Ana]");
    // The about box names the five modules the program loaded.
    QStringList modulos =
        last("acerca-modulos").split(u'|').filter(QRegularExpression("^(?!Versión)"));
    modulos.sort();
    EXPECT_EQ(modulos, QStringList({"Cuentas 1.0", "Personas 1.0", "Prestaciones 1.0",
                                    "Resguardos 1.0", "Usuarios 1.0"}));
    EXPECT_EQ(unexpectedEntries(errorLog()), QString());
}

} // namespace
} // namespace tolvana::test
