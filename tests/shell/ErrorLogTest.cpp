/*
 * Checks the exact bytes of an error log entry and how entries gather in excps.log. The formatting
 * test passes a fixed time, so whole entries can be compared; the file tests go through the
 * appending call, which stamps its own time, and so compare only what follows the stamp.
 */
#include "shell/ErrorLog.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as empty, so a log that was never created fails the checks on
// its content.
QByteArray readAll(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

TEST(ErrorLog, EntryBytes)
{
    const QDateTime when(QDate(2024, 3, 9), QTime(7, 5, 4));
    struct Case
    {
        QString text;
        QByteArray bytes;
    };
    // Line ends are CR LF and the text is UTF-8: "ó" becomes the two bytes c3 b3.
    const Case cases[] = {
        {"Fallo", "-------2024-03-09 07:05:04-------\r\nFallo\r\n\r\n"},
        {exceptionLogText("Fallo al cargar módulo x.qpk", "No se puede cargar el módulo x.qpk"),
         "-------2024-03-09 07:05:04-------\r\nFallo al cargar m\xc3\xb3"
         "dulo x.qpk\r\nNo se puede cargar el m\xc3\xb3"
         "dulo x.qpk\r\n\r\n"},
        // The handler's context is usually empty: the entry opens with an empty line.
        {exceptionLogText("", "Acceso denegado"),
         "-------2024-03-09 07:05:04-------\r\n\r\nAcceso denegado\r\n\r\n"},
        {exceptionLogText("[Persona]:tabla", "tabla"),
         "-------2024-03-09 07:05:04-------\r\n[Persona]:tabla\r\ntabla\r\n\r\n"},
    };
    for (const Case &c : cases)
        EXPECT_EQ(formatLogEntry(when, c.text), c.bytes) << c.text.toStdString();
}

TEST(ErrorLog, CreatedOnTheFirstEntryAndAppendedAfter)
{
    QTemporaryDir dir;
    const QString folder = dir.path() + "/";
    appendLogEntry("uno", folder);
    const QByteArray first = readAll(folder + "excps.log");
    ASSERT_TRUE(first.endsWith("-------\r\nuno\r\n\r\n")) << first.toStdString();
    appendLogEntry("dos", folder);
    const QByteArray both = readAll(folder + "excps.log");
    EXPECT_TRUE(both.startsWith(first));
    EXPECT_TRUE(both.endsWith("-------\r\ndos\r\n\r\n")) << both.toStdString();
    // Counts entries: only the dashes after the time are followed directly by CR LF, so each entry
    // matches once.
    EXPECT_EQ(both.count("-------\r\n"), 2);
}

TEST(ErrorLog, AFolderThatCannotBeWrittenFailsSilently)
{
    QTemporaryDir dir;
    // The missing folders are not created, and the call returns without throwing.
    appendLogEntry("nada", dir.path() + "/no/existe/");
    EXPECT_FALSE(QFile::exists(dir.path() + "/no/existe/excps.log"));
}

} // namespace
