/*
 * Checks that a module's record can be read out of a library file given by path, and out of the
 * running test program itself. The first test runs a table of files through readModuleMetadata,
 * where a file that yields no record must give nullopt; the second asks programMetadata for the
 * record of the test executable.
 */
#include "platform/net/ModuleMetadata.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvana::net;

namespace {

TEST(ModuleMetadata, IsReadFromTheFilesRecordAndIsNoneWithoutOne)
{
    // The folder and its contents are removed when the test ends; falta.qpk is never created in
    // it.
    QTemporaryDir folder;
    const QString notALibrary = folder.filePath(QStringLiteral("texto.qpk"));
    QFile text(notALibrary);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("no es una biblioteca\n");
    // Closing flushes the buffered text, so the reader finds it on disk.
    text.close();

    struct Case
    {
        const char *name;
        QString file;
        std::optional<ModuleMetadata> expected;
    };
    // The 64-character name must come back whole, neither cut short nor running on into what
    // follows it.
    const Case cases[] = {
        {"with a record", QStringLiteral(TOLVANA_MODULE_WITH_RECORD),
         ModuleMetadata{QStringLiteral("Módulo de prueba"),
                        {1, 0, 1, 64},
                        QStringLiteral("Archivo de módulo para las pruebas")}},
        {"a name that fills its array", QStringLiteral(TOLVANA_MODULE_FULL_NAME),
         ModuleMetadata{
             QString(64, QLatin1Char('x')), {2, 3, 4, 5}, QStringLiteral("descripción")}},
        {"without a record", QStringLiteral(TOLVANA_MODULE_WITHOUT_RECORD), std::nullopt},
        {"not a library", notALibrary, std::nullopt},
        {"no such file", folder.filePath(QStringLiteral("falta.qpk")), std::nullopt},
        {"no name", QString(), std::nullopt},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<ModuleMetadata> read = readModuleMetadata(c.file);
        // Stops the test on a mismatch, so expected is dereferenced below only when it holds a
        // value.
        ASSERT_EQ(read.has_value(), c.expected.has_value());
        if (read) {
            EXPECT_EQ(read->productName, c.expected->productName);
            EXPECT_EQ(read->productVersion, c.expected->productVersion);
            EXPECT_EQ(read->fileDescription, c.expected->fileDescription);
        }
        // Asked again, a library already loaded answers the same.
        EXPECT_EQ(readModuleMetadata(c.file), read);
    }
}

TEST(ModuleMetadata, TheProgramReadsItsOwnRecord)
{
    const std::optional<ModuleMetadata> own = programMetadata();
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->productName, QStringLiteral("Pruebas de red"));
    // The outer parentheses keep the commas inside the braces from splitting the macro's
    // arguments.
    EXPECT_EQ(own->productVersion, (std::array<quint16, 4>{0, 1, 2, 3}));
    EXPECT_EQ(own->fileDescription, QStringLiteral("Programa de pruebas de la red"));
}

} // namespace
