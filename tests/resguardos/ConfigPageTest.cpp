// The module's settings page against the store: what it shows for each stored value, what it
// writes back, and a folder that does not exist.
#include "modules/resguardos/ConfigCopiaSeguridad.h"
#include "modules/resguardos/engine/BackupSettings.h"
#include "tests/resguardos/EngineFixture.h"
#include "tests/shellhelp/MessageCapture.h"
#include "tests/support/WidgetTesting.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>

namespace tolvana::test {
namespace {

struct LoadCase
{
    const char *name;
    // No value means the key is left out of the store, which is not the same as storing an empty
    // string.
    std::optional<QString> compresion, formato;
    QString nivel;    // the level shown
    QString mostrado; // the format shown ("" for none)
    int archiverLevel;
};

// Two readers of one store are compared with the table: the page's boxes and BackupSettings::read.
// Label and level are not one to one: 6 goes with "Alta" when no number is stored and with "Media"
// for "5". A stored number gives one more, so "2" gives 3.
TEST(ConfigPage, EachStoredCompressionAndFormatShowsItsItemAndGivesItsArchiverLevel)
{
    const LoadCase cases[] = {
        {"missing", std::nullopt, std::nullopt, "Alta", "7z", 6},
        {"maximum", "8", "zip", "Máxima", "zip", 9},
        {"minimum", "0", "bzip2", "Mínima", "bzip2", 1},
        {"odd value", "5", "gzip", "Media", "gzip", 6},
        {"not a number", "mucho", "tar", "Alta", "tar", 6},
        {"unknown format", "2", "rar", "Baja", "", 3},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(c.name);
        MemoryPrefStore store;
        if (c.compresion)
            store.set("Compresion", *c.compresion);
        if (c.formato)
            store.set("Formato", *c.formato);
        TConfigCopiaSeguridadForm page;
        // Fills the boxes from the store, so the values have to be set before this call.
        page.setPrefs(&store);
        EXPECT_EQ(page.ComboBox1->currentText(), c.nivel);
        EXPECT_EQ(page.ComboBox2->currentText(), c.mostrado);
        EXPECT_EQ(resguardos::BackupSettings::read(&store).level, c.archiverLevel);
    }
}

// The folder is judged apart from the other two settings: in the "missing" case the message
// appears and the earlier folder stays, yet Compresion and Formato are still written.
TEST(ConfigPage, AcceptingWritesWhatIsShownAndAMissingFolderKeepsTheStoredOne)
{
    QTemporaryDir existing;
    const QString previous = existing.path() + "/previas";
    ASSERT_TRUE(QDir().mkpath(previous));
    struct Case
    {
        const char *name;
        QString typed;
        QString stored;
        bool refused;
    };
    // Empty text is accepted and stored as empty, replacing the earlier folder; only the path that
    // was never created is refused.
    for (const Case &c : {Case{"existing", existing.path(), existing.path(), false},
                          Case{"empty: the default", "", "", false},
                          Case{"missing", existing.path() + "/no-existe", previous, true}}) {
        SCOPED_TRACE(c.name);
        MemoryPrefStore store;
        store.set("Directorio", previous);
        TConfigCopiaSeguridadForm page;
        page.setPrefs(&store);
        EXPECT_EQ(page.Edit1->text(), previous);
        page.Edit1->setText(c.typed);
        // The stored value is not the index: item 4 is saved as "8".
        page.ComboBox1->setCurrentIndex(4);
        page.ComboBox2->setCurrentIndex(0);
        MessageCapture boxes;
        page.AAceptarExecute(nullptr);
        EXPECT_EQ(boxes.messages.contains(
                      "El directorio especificado, para las copias de seguridad, no es válido"),
                  c.refused);
        // One variable serves all three loads, so each load is asserted; otherwise a failed one
        // could leave the earlier value to be compared.
        QString value;
        ASSERT_TRUE(store.Load("CopiaSeguridad", "Directorio", value));
        EXPECT_EQ(value, c.stored);
        ASSERT_TRUE(store.Load("CopiaSeguridad", "Compresion", value));
        EXPECT_EQ(value, "8");
        ASSERT_TRUE(store.Load("CopiaSeguridad", "Formato", value));
        EXPECT_EQ(value, "zip");
    }
}

TEST(ConfigPage, TheFolderButtonPutsTheChosenFolderInTheEditAndACancelKeepsIt)
{
    TConfigCopiaSeguridadForm page;
    page.Edit1->setText("/antes");
    page.show();
    // Lets the pending show and layout events run before the page is drawn into the picture.
    QCoreApplication::processEvents();
    EXPECT_TRUE(
        page.grab().save(tolvana::test::screenshotPath("resguardos-pagina-configuracion.png")));
    QString answer = "/elegido";
    QString caption;
    // Stands in for the folder dialog. It holds answer by reference, so a change made after the
    // first click decides what the second one receives.
    page.chooseFolder = [&](const QString &Caption, const QString &) {
        caption = Caption;
        return answer;
    };
    page.BuscarDirectorio->click();
    EXPECT_EQ(page.Edit1->text(), "/elegido");
    EXPECT_EQ(caption, "Seleccione el directorio donde almacenar las copias de seguridad");
    // An empty answer plays the cancelled dialog: the edit must keep "/elegido" from the first
    // click.
    answer.clear();
    page.BuscarDirectorio->click();
    EXPECT_EQ(page.Edit1->text(), "/elegido");
}

} // namespace
} // namespace tolvana::test
