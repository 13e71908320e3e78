// The program's settings store over a real preference file: where it keeps the settings, the
// preference interface's answers, and the stored forms of the shell's values.
#include "platform/config/PreferenceStore.h"
#include "shell/config/QuimbraConfigManager.h"
#include "shell/config/ShellSettings.h"
#include "tests/support/TestEnvironment.h"

#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <gtest/gtest.h>
#include <memory>
#include <thread>

namespace {

using tolvana::config::PreferenceStore;
using tolvana::ui::Colour;

// Each test gets its own folder and so its own preference file; nothing stored by one test is
// there for another.
class ShellStoreTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // QTemporaryDir replaces the XXXXXX with characters that make the name unique.
        folder = std::make_unique<QTemporaryDir>(
            tolvana::test::TestEnvironment::instance()->root() + "/tienda-XXXXXX");
        ASSERT_TRUE(folder->isValid());
        reopen();
    }
    // Builds both objects anew on the same path, so a test that calls it reads back what the file
    // holds and not what memory still had. On the first call, from SetUp, both pointers are null
    // and the resets do nothing.
    void reopen()
    {
        // The manager is built over a reference to the store, so it goes first.
        manager.reset();
        store.reset();
        store = std::make_unique<PreferenceStore>(folder->path() + "/preferencias.json");
        manager = std::make_unique<TQuimbraConfigManager>(*store);
    }
    // Members are destroyed from last to first: manager, store, then the folder, whose destructor
    // removes the directory. Keep this order.
    std::unique_ptr<QTemporaryDir> folder;
    std::unique_ptr<PreferenceStore> store;
    std::unique_ptr<TQuimbraConfigManager> manager;
};

TEST_F(ShellStoreTest, EverySettingLivesUnderTheProgramKey)
{
    manager->saveString("General/MenuVisible", "true");
    // Read from the store directly, past the manager, so that the whole path with its prefix is
    // checked. The next line goes through the manager, which must find the item by the short name.
    EXPECT_EQ(store->value("Quimbra 1.0/Tolvana 1.0/General/MenuVisible"), "true");
    EXPECT_EQ(manager->getString("General/MenuVisible"), "true");
}

// Load gives the key's default value when the item is missing, as callers that fall back to the
// value they passed rely on; the answer says whether the item is there.
TEST_F(ShellStoreTest, LoadAnswersWhetherTheItemIsThereAndGivesTheKeysDefaultOtherwise)
{
    // A name that ends in a slash holds the key's default value.
    manager->saveString("Ventana/", "por omisión");
    manager->saveString("Ventana/Ancho", "640");
    manager->saveString("Vacia/Nada", "");
    struct Case
    {
        const char *owner;
        const char *item;
        bool found;
        const char *value;
    };
    // Ventana/Alto is missing and takes Ventana's default, while Ventana/Sub does not inherit it
    // and gives an empty text. Vacia/Nada is stored empty, which still counts as found.
    const Case cases[] = {
        {"Ventana", "Ancho", true, "640"},   {"Ventana", "Alto", false, "por omisión"},
        {"Vacia", "Nada", true, ""},         {"NoExiste", "Nada", false, ""},
        {"Ventana/Sub", "Ancho", false, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.owner) + "/" + c.item);
        // No case expects this text, so Load must replace it even when it answers false.
        QString value = "lo que había";
        EXPECT_EQ(manager->Load(c.owner, c.item, value), c.found);
        EXPECT_EQ(value, c.value);
    }
    // Alto gave the default above; once saved, its own value takes precedence.
    ASSERT_TRUE(manager->Save("Ventana", "Alto", "480"));
    QString value;
    EXPECT_TRUE(manager->Load("Ventana", "Alto", value));
    EXPECT_EQ(value, "480");
}

TEST_F(ShellStoreTest, LoadAndSaveAnswerFalseInsteadOfThrowing)
{
    QString value = "x";
    // An empty key name is refused by the store beneath.
    EXPECT_FALSE(manager->Save("a//b", "c", "d"));
    EXPECT_FALSE(manager->Load("a//b", "c", value));
}

// The news thread and the modules' workers read while the GUI thread writes.
TEST_F(ShellStoreTest, ReadsFromAnotherThreadSeeWholeValues)
{
    std::atomic<bool> stop{false};
    // Counted here and checked after the join, so the expectation runs on the test's thread.
    std::atomic<int> wrong{0};
    std::thread reader([&] {
        while (!stop) {
            QString value;
            // Before the first Save the item is missing and Load answers false; that is not
            // counted as a wrong value.
            if (manager->Load("Hilo", "Valor", value) && value != "uno" && value != "dos")
                ++wrong;
        }
    });
    for (int i = 0; i < 2000; ++i)
        manager->Save("Hilo", "Valor", i % 2 ? "uno" : "dos");
    // The reader loops until it sees this, so it must be set before the join.
    stop = true;
    reader.join();
    EXPECT_EQ(wrong, 0);
}

TEST(ShellSettingsTest, StoredFormsReadBackAndGarbageReadsAsTheDefault)
{
    using namespace ShellSettings;
    struct Case
    {
        const char *text;
        bool isTrue, notFalse, platform;
    };
    // The three readings part on what is neither true nor false: "1" is no for readTrue and yes
    // for the other two, "quizás" is yes only for readNotFalse.
    const Case booleans[] = {
        {"true", true, true, true}, {"false", false, false, false}, {"TRUE", true, true, true},
        {"-1", false, true, true},  {"0", false, true, false},      {"1", false, true, true},
        {"", false, true, false},   {"quizás", false, true, false},
    };
    for (const Case &c : booleans) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(readTrue(c.text), c.isTrue);
        EXPECT_EQ(readNotFalse(c.text), c.notFalse);
        EXPECT_EQ(readPlatformBoolean(c.text), c.platform);
    }
    EXPECT_EQ(readAccess("1"), 1);
    EXPECT_EQ(readAccess("x"), 0);
    EXPECT_EQ(readAccess(""), 0);

    EXPECT_EQ(readPort("8080"), 8080);
    EXPECT_EQ(readPort("65535"), 65535);
    // One above the largest port gives 0 and does not wrap round; "80a" below is refused whole,
    // not read as 80.
    EXPECT_EQ(readPort("65536"), 0);
    EXPECT_EQ(readPort("99999999"), 0);
    EXPECT_EQ(readPort("80a"), 0);

    struct ColourCase
    {
        const char *text;
        bool read;
        Colour colour;
        // Null where the text is refused and there is nothing to write back.
        const char *written;
    };
    // Red is the low byte, so "255" is the same colour as clRed and is written back by that name.
    // Names are read in either case and written in one.
    const ColourCase colours[] = {
        {"clInfoBk", true, Colour::system(Colour::InfoBackground), "clInfoBk"},
        {"clinfobk", true, Colour::system(Colour::InfoBackground), "clInfoBk"},
        {"clRed", true, Colour::fromRgb(255, 0, 0), "clRed"},
        {"$0080FF00", true, Colour(0x0080FF00), "$0080FF00"},
        {"255", true, Colour::fromRgb(255, 0, 0), "clRed"},
        {"verde", false, defaultHighlight(), nullptr},
        {"", false, defaultHighlight(), nullptr},
    };
    for (const ColourCase &c : colours) {
        SCOPED_TRACE(c.text);
        Colour colour = defaultHighlight();
        EXPECT_EQ(readColour(c.text, colour), c.read);
        EXPECT_EQ(colour.stored(), c.colour.stored());
        if (c.written) {
            EXPECT_EQ(writeColour(colour), c.written);
        }
    }
}

// The custom header: two bytes to a character, the first in the low half, one or two zero bytes
// filling the last character.
TEST_F(ShellStoreTest, TheHeaderIsPackedTwoBytesToACharacterAndSurvivesTheFile)
{
    using namespace ShellSettings;
    const QString packed = packHeader("{\\rtf1}");
    ASSERT_EQ(packed.size(), 4);
    // '{' is 0x7B and goes in the low half, '\' is 0x5C and goes in the high half.
    EXPECT_EQ(packed[0].unicode(), 0x5C7B);
    EXPECT_EQ(packed[1].unicode(), 0x7472);
    EXPECT_EQ(packed[2].unicode(), 0x3166);
    // The seventh byte, '}', is alone in its character; the high half is the filling zero.
    EXPECT_EQ(packed[3].unicode(), 0x007D);
    // The explicit size keeps the final zero in the expected array: 4 characters give 8 bytes
    // back.
    EXPECT_EQ(unpackHeader(packed), QByteArray("{\\rtf1}\0", 8));

    const QByteArray odd = "{\\rtf1 a}"; // 9 bytes
    EXPECT_EQ(packHeader(odd).size(), 5);
    EXPECT_EQ(unpackHeader(packHeader(odd)), odd + QByteArray(1, '\0'));
    // An even length still gets a whole zero character: 10 bytes make 10 / 2 + 1 = 6 characters,
    // as 9 bytes make 9 / 2 + 1 = 5.
    const QByteArray even = "{\\rtf1 ab}"; // 10 bytes
    EXPECT_EQ(packHeader(even).size(), 6);
    EXPECT_EQ(unpackHeader(packHeader(even)), even + QByteArray(2, '\0'));

    // Through the file: zero characters and all.
    manager->saveString(Personalizada, packHeader(odd));
    manager->flush();
    reopen();
    EXPECT_EQ(unpackHeader(manager->getString(Personalizada)), odd + QByteArray(1, '\0'));
}

} // namespace
