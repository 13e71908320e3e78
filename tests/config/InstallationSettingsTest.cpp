#include "platform/config/InstallationSettings.h"

#include "platform/config/ConfigError.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

using namespace tolvana::config;

namespace {

class InstallationSettingsTest : public ::testing::Test
{
protected:
    QString systemFile() const { return m_dir.path() + "/etc/installation.conf"; }
    QString userFile() const { return m_dir.path() + "/usuario/installation.conf"; }

    static void write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    static QByteArray read(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    QTemporaryDir m_dir;
};

TEST_F(InstallationSettingsTest, TheUsersValuesWinKeyByKey)
{
    write(systemFile(), "NewsHost1=news1.sistema\n"
                        "NewsHost2 = news2.sistema\n"
                        "InstallationId=ID-SISTEMA\n"
                        "#ServerAdminPassword=comentada\n"
                        "sin igual\n");
    write(userFile(), "newshost2=news2.usuario\r\n"
                      "InstallationId=\n"
                      "; nota del usuario\n");
    const InstallationSettings settings(systemFile(), userFile());
    EXPECT_EQ(settings.newsHost1(), "news1.sistema");
    EXPECT_EQ(settings.newsHost2(), "news2.usuario");
    EXPECT_EQ(settings.installationId(), "ID-SISTEMA"); // an empty value does not override
    EXPECT_EQ(settings.serverAdminPassword(), "");
    EXPECT_EQ(settings.value("sin igual"), "");
}

TEST_F(InstallationSettingsTest, AMissingKeyPhraseIsGeneratedOnceAndKept)
{
    write(userFile(), "NewsHost1=news.usuario\n# nota\n");
    InstallationSettings settings(systemFile(), userFile());
    const QString phrase = settings.credentialsKeyPhrase();

    ASSERT_EQ(phrase.size(), 26);
    for (const QChar c : phrase)
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << int(c.unicode());
    EXPECT_EQ(settings.credentialsKeyPhrase(), phrase);
    EXPECT_EQ(InstallationSettings(systemFile(), userFile()).credentialsKeyPhrase(), phrase);

    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(userFile()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const QByteArray content = read(userFile());
    EXPECT_TRUE(content.startsWith("NewsHost1=news.usuario\n# nota\n")) << content.constData();
    EXPECT_EQ(settings.newsHost1(), "news.usuario");
}

// Separate settings objects stand for separate programs: all must end with the one phrase.
TEST_F(InstallationSettingsTest, ProgramsStartingTogetherAgreeOnOnePhrase)
{
    std::vector<QString> phrases(4);
    std::vector<std::thread> threads;
    for (QString &phrase : phrases)
        threads.emplace_back([&] {
            InstallationSettings settings(systemFile(), userFile());
            phrase = settings.credentialsKeyPhrase();
        });
    for (auto &t : threads)
        t.join();
    for (const QString &phrase : phrases)
        EXPECT_EQ(phrase, phrases.front());
    EXPECT_EQ(InstallationSettings(systemFile(), userFile()).credentialsKeyPhrase(),
              phrases.front());
}

TEST_F(InstallationSettingsTest, AnInstallationPhraseIsUsedAndNothingIsGenerated)
{
    write(systemFile(), "CredentialsKeyPhrase=frase de la instalación\n");
    InstallationSettings settings(systemFile(), userFile());
    EXPECT_EQ(settings.credentialsKeyPhrase(), "frase de la instalación");
    EXPECT_FALSE(QFileInfo::exists(userFile()));
}

TEST_F(InstallationSettingsTest, APhraseThatCannotBeSavedIsAnError)
{
    write(m_dir.path() + "/archivo", "no soy una carpeta");
    InstallationSettings settings(systemFile(), m_dir.path() + "/archivo/installation.conf");
    try {
        settings.credentialsKeyPhrase();
        ADD_FAILURE() << "a phrase that was not saved was returned";
    } catch (const ConfigError &e) {
        EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_WRITE");
    }
}

TEST_F(InstallationSettingsTest, DefaultFiles)
{
    ::unsetenv("TOLVANA_SYSTEM_CONFIG_DIR");
    EXPECT_EQ(InstallationSettings::defaultSystemFile(), "/etc/tolvana/installation.conf");
    EXPECT_EQ(InstallationSettings::defaultUserFile(),
              tolvana::test::TestEnvironment::instance()->configHome() +
                  "/tolvana/installation.conf");

    ::setenv("TOLVANA_SYSTEM_CONFIG_DIR", QFile::encodeName(m_dir.path() + "/etc").constData(), 1);
    write(systemFile(), "InstallationId=ID-PRUEBA\n");
    const QString redirected = InstallationSettings::defaultSystemFile();
    const QString id = InstallationSettings().installationId();
    ::unsetenv("TOLVANA_SYSTEM_CONFIG_DIR");
    EXPECT_EQ(redirected, systemFile());
    EXPECT_EQ(id, "ID-PRUEBA");
}

} // namespace
