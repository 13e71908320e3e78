/*
 * Exercises settings read from a system file and a user file of key=value lines, with the user's
 * values in front, and the key phrase that is generated when neither file has one. The fixture
 * puts both files in a temporary directory where neither exists until a test writes it. The damage
 * tests run one table of breakages against each file in turn: with the user's file damaged, the
 * reads tried all fail, while with the system's damaged, only what the user's file leaves unset
 * does.
 */
#include "platform/config/InstallationSettings.h"

#include "platform/config/ConfigError.h"
#include "tests/support/TestEnvironment.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <functional>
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

    // Makes the parent folders first, since a new temporary directory holds neither. A failed
    // ASSERT_TRUE returns from this helper only, and the calling test goes on.
    static void write(const QString &path, const QByteArray &content)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }

    // A file that cannot be opened gives an empty array, just as an empty file does.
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
    // The lower-case key must still override NewsHost2, and the CRLF ending must not leave a
    // carriage return in the value.
    write(userFile(), "newshost2=news2.usuario\r\n"
                      "InstallationId=\n"
                      "; nota del usuario\n");
    const InstallationSettings settings(systemFile(), userFile());
    EXPECT_EQ(settings.newsHost1(), "news1.sistema");
    EXPECT_EQ(settings.newsHost2(), "news2.usuario");
    EXPECT_EQ(settings.installationId(), "ID-SISTEMA"); // an empty value does not override
    // The one line with this key starts with '#', so it counts as a comment and sets nothing.
    EXPECT_EQ(settings.serverAdminPassword(), "");
    EXPECT_EQ(settings.value("sin igual"), "");
}

TEST_F(InstallationSettingsTest, AMissingKeyPhraseIsGeneratedOnceAndKept)
{
    write(userFile(), "NewsHost1=news.usuario\n# nota\n");
    InstallationSettings settings(systemFile(), userFile());
    const QString phrase = settings.credentialsKeyPhrase();

    ASSERT_EQ(phrase.size(), 26);
    // The accepted range is 0x21 to 0x7E, printable ASCII without the space, so the phrase fits on
    // one line of the file.
    for (const QChar c : phrase)
        EXPECT_TRUE(c.unicode() > 0x20 && c.unicode() < 0x7F) << int(c.unicode());
    EXPECT_EQ(settings.credentialsKeyPhrase(), phrase);
    // A new object has only the files to learn the phrase from, so this shows that it was saved
    // and not just remembered.
    EXPECT_EQ(InstallationSettings(systemFile(), userFile()).credentialsKeyPhrase(), phrase);

    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(userFile()).constData(), &st), 0);
    // The mask drops the file type bits and leaves the permissions. The file already existed with
    // the mode write() gave it, so saving the phrase must also see to it that only the owner has
    // access.
    EXPECT_EQ(st.st_mode & 07777, 0600u);
    const QByteArray content = read(userFile());
    // The lines already there, the comment included, stay as they were and in front of whatever is
    // added.
    EXPECT_TRUE(content.startsWith("NewsHost1=news.usuario\n# nota\n")) << content.constData();
    EXPECT_EQ(settings.newsHost1(), "news.usuario");
}

// Separate settings objects stand for separate programs: all must end with the one phrase.
TEST_F(InstallationSettingsTest, ProgramsStartingTogetherAgreeOnOnePhrase)
{
    // Sized before the threads start, so the elements never move and each thread writes to its
    // own. The lambda's reference capture of phrase binds to the element, so it stays good after
    // the loop step that started the thread.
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
    // This object starts after all the threads have ended, so the phrase they agreed on must also
    // be the one in the file.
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
    // A plain file stands where the parent folder would have to be, so the user's file cannot be
    // created, not even by root.
    write(m_dir.path() + "/archivo", "no soy una carpeta");
    InstallationSettings settings(systemFile(), m_dir.path() + "/archivo/installation.conf");
    try {
        settings.credentialsKeyPhrase();
        ADD_FAILURE() << "a phrase that was not saved was returned";
    } catch (const ConfigError &e) {
        EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_WRITE");
    }
}

// ---- files that are there but cannot be read

// What tells one version of a file from another: written anew, a file gets another inode.
struct Fingerprint
{
    bool exists = false;
    ino_t inode = 0;
    mode_t mode = 0;
    off_t size = 0;
    QByteArray target; // of a symbolic link

    bool operator==(const Fingerprint &) const = default;
};

// Uses lstat, which looks at a symbolic link itself: a link to nothing still counts as existing,
// and its target is recorded. A path with no entry gives the default value, with exists false.
Fingerprint fingerprintOf(const QString &path)
{
    struct stat st
    {
    };
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0)
        return {};
    return {true, st.st_ino, st.st_mode, st.st_size,
            QFile::encodeName(QFileInfo(path).symLinkTarget())};
}

struct Damage
{
    const char *label;
    // Turns the file, holding a phrase and a news host, into one that cannot be read. False when
    // it does not hold for this process (mode 000 does not stop root).
    bool (*apply)(const QString &path);
};

// GoogleTest finds this by the argument's type and prints the label in place of the raw bytes of
// the struct.
void PrintTo(const Damage &damage, std::ostream *os)
{
    *os << damage.label;
}

// Well-formed before the damage, so a read that fails does so because of the damage.
const QByteArray kUserContent =
    "NewsHost1=news.usuario\nCredentialsKeyPhrase=frase-de-la-instalacion\n";

bool rewrite(const QString &path, const QByteArray &content)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(content) >= 0;
}

const Damage kDamages[] = {
    {"sin_permiso_de_lectura",
     [](const QString &path) {
         ::chmod(QFile::encodeName(path).constData(), 0);
         // Tries the read to see whether the mode took effect: root can open the file all the
         // same, which gives false and skips the test.
         return !QFile(path).open(QIODevice::ReadOnly);
     }},
    {"una_carpeta", [](const QString &path) { return QFile::remove(path) && QDir().mkdir(path); }},
    {"enlace_a_nada",
     [](const QString &path) {
         // The link points to a name that nothing creates, so the entry exists while opening it
         // fails.
         return QFile::remove(path) && QFile::link(path + ".desmontado", path);
     }},
    // Saved in another encoding: "ñ" in Latin-1.
    {"latin1",
     [](const QString &path) {
         // In UTF-8 the byte 0xF1 opens a four-byte sequence and needs continuation bytes after
         // it, but an 'a' follows. The phrase above it is intact, yet the whole file must be
         // refused.
         return rewrite(path, kUserContent + "NewsHost2=se" + char(0xF1) + "al\n");
     }},
    // What a crash can leave of a file that was being written.
    {"ceros", [](const QString &path) { return rewrite(path, QByteArray(64, '\0')); }},
};

class UnreadableFile : public InstallationSettingsTest, public ::testing::WithParamInterface<Damage>
{
protected:
    // Applies the damage to the file, holding kUserContent first; false when it does not hold.
    bool damage(const QString &path)
    {
        write(path, kUserContent);
        return GetParam().apply(path);
    }

    // ADD_FAILURE records the failure without throwing, so the handler does not swallow it. An
    // exception of another type is not caught here and fails the test by itself. The message must
    // name the damaged file, which tells the two files apart.
    static void expectCantRead(const std::function<void()> &operation, const QString &file)
    {
        try {
            operation();
            ADD_FAILURE() << "read";
        } catch (const ConfigError &e) {
            EXPECT_EQ(e.messageId(), "RS_REGISTRY_CANT_READ");
            EXPECT_TRUE(e.message().startsWith("No se puede leer la configuración del sistema"))
                << e.message().toStdString();
            EXPECT_TRUE(e.message().contains(file)) << e.message().toStdString();
        }
    }
};

TEST_P(UnreadableFile, TheUsersIsAnErrorAndIsKeptAsItIs)
{
    // The system's file is sound and holds a host and an id, so quietly falling back on it would
    // give plausible values where the test demands an error.
    write(systemFile(), "NewsHost1=news.sistema\nInstallationId=ID-SISTEMA\n");
    if (!damage(userFile()))
        GTEST_SKIP() << "this process reads it all the same (root); the other damages stand in";
    // Taken after the damage, so equality at the end shows that the failed reads neither replaced
    // the file nor changed its mode, size or link target.
    const Fingerprint before = fingerprintOf(userFile());

    InstallationSettings settings(systemFile(), userFile());
    expectCantRead([&] { settings.credentialsKeyPhrase(); }, userFile());
    // Every value may be set there, the system's too.
    expectCantRead([&] { settings.newsHost1(); }, userFile());
    expectCantRead([&] { settings.installationId(); }, userFile());
    EXPECT_EQ(fingerprintOf(userFile()), before);
}

TEST_P(UnreadableFile, TheSystemsLeavesOnlyWhatTheUsersSets)
{
    if (!damage(systemFile()))
        GTEST_SKIP() << "this process reads it all the same (root); the other damages stand in";
    write(userFile(), "NewsHost1=news.usuario\n");

    InstallationSettings settings(systemFile(), userFile());
    EXPECT_EQ(settings.newsHost1(), "news.usuario");
    // The user's file does not set this host, so whether the system's does cannot be known, and an
    // empty answer would hide that.
    expectCantRead([&] { settings.newsHost2(); }, systemFile());
    // A phrase generated now would hide the system's and lose what it enciphered.
    expectCantRead([&] { settings.credentialsKeyPhrase(); }, systemFile());
    EXPECT_EQ(read(userFile()), "NewsHost1=news.usuario\n");

    write(userFile(), "CredentialsKeyPhrase=frase-del-usuario\n");
    // The object was made before the user's file got its phrase, and reload() makes it read the
    // files again. With the phrase set there, the damaged system file no longer matters.
    settings.reload();
    EXPECT_EQ(settings.credentialsKeyPhrase(), "frase-del-usuario");
}

// The labels become part of the test names, so a new one must be unique and use only ASCII
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Damages, UnreadableFile, ::testing::ValuesIn(kDamages),
                         [](const auto &info) { return std::string(info.param.label); });

// The variable is cleared first so that a value inherited from the caller cannot change the first
// expectation. The redirected results are taken while it is set and compared after it is cleared.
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
