// The data-aware text, list and picture over a real table.
#include "platform/data/DataSource.h"
#include "platform/data/Query.h"
#include "platform/ui/DataControls.h"
#include "platform/ui/PictureReader.h"
#include "tests/support/CraftedPictures.h"
#include "tests/support/DatabaseFixture.h"
#include "tests/support/MemoryCeiling.h"
#include "tests/support/WidgetTesting.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDialog>
#include <QImage>
#include <QLineEdit>
#include <QTest>
#include <QVBoxLayout>

using namespace tolvana;
using namespace tolvana::data;

namespace {

QByteArray png(int Width, int Height)
{
    QImage image(Width, Height, QImage::Format_RGB32);
    image.fill(Qt::darkRed);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// Binds a label, a list and a picture to one source, so that moving through or closing the query
// is seen by all three. The two records leave FOTO null, and the second has a category that the
// list does not offer. The window is shown and activated because the tests send keys to its
// controls.
class DataViewControlsTest : public test::DatabaseFixture
{
protected:
    void SetUp() override
    {
        DatabaseFixture::SetUp();
        qputenv("TOLVANA_SILENT_MESSAGES", "1");
        exec("CREATE TABLE FICHA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(20), "
             "CATEGORIA VARCHAR(10), FOTO BLOB SUB_TYPE 0)");
        transaction().commitRetaining();
        exec("INSERT INTO FICHA (NUMERO, NOMBRE, CATEGORIA) VALUES (1, 'Ana', 'Socio')");
        exec("INSERT INTO FICHA (NUMERO, NOMBRE, CATEGORIA) VALUES (2, 'Juan', 'Otra')");
        transaction().commitRetaining();
        query.setDatabase(&database(), &transaction());
        query.setSqlText("SELECT NUMERO, NOMBRE, CATEGORIA, FOTO FROM FICHA ORDER BY NUMERO");
        query.open();
        // Set once the query is open, when its fields exist, and before the controls are bound, so
        // that their first reading already goes through it. The prefix goes on the displayed text
        // alone.
        query.fieldByName("NOMBRE")->onGetText = [](Field &, QString &Text, bool Display) {
            if (Display && !Text.isEmpty())
                Text = "Sr/a. " + Text;
        };
        source.setDataset(&query);
        auto *layout = new QVBoxLayout(&window);
        label = new ui::DataLabel(&window);
        list = new ui::DataListBox(&window);
        list->setItems({"Socio", "Invitado", "Cadete"});
        image = new ui::DataImage(&window);
        image->setFixedSize(64, 64);
        other = new QLineEdit(&window);
        for (QWidget *w : {static_cast<QWidget *>(label), static_cast<QWidget *>(list),
                           static_cast<QWidget *>(image), static_cast<QWidget *>(other)})
            layout->addWidget(w);
        const std::pair<ui::DataControl *, const char *> bound[] = {
            {label, "NOMBRE"}, {list, "CATEGORIA"}, {image, "FOTO"}};
        for (const auto &[control, name] : bound) {
            control->setDataSource(&source);
            control->setFieldName(name);
        }
        window.show();
        QApplication::setActiveWindow(&window);
    }
    void TearDown() override
    {
        qunsetenv("TOLVANA_SILENT_MESSAGES");
        DatabaseFixture::TearDown();
    }

    Query query;
    DataSource source;
    QDialog window;
    // Owned by the window, which deletes them as its children.
    ui::DataLabel *label;
    ui::DataListBox *list;
    ui::DataImage *image;
    QLineEdit *other;
};

} // namespace

TEST_F(DataViewControlsTest, EachShowsItsFieldOfTheCurrentRecordAndNothingWhenClosed)
{
    EXPECT_EQ(label->text(), "Sr/a. Ana");
    // Rows follow the order given to setItems: "Socio" is 0, and -1 stands for no row.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_TRUE(image->picture().isNull());
    query.next();
    EXPECT_EQ(label->text(), "Sr/a. Juan");
    EXPECT_EQ(list->currentRow(), -1); // "Otra" is no entry of the list
    query.close();
    EXPECT_EQ(label->text(), "");
    EXPECT_EQ(list->currentRow(), -1);
}

TEST_F(DataViewControlsTest, ChoosingInTheListWritesOnlyWhileTheRecordIsEdited)
{
    // Browsing, the arrows choose nothing.
    list->setFocus();
    QTest::keyClick(list, Qt::Key_Down);
    // The row must stay as well as the field, or the list would show a category the record does
    // not have.
    EXPECT_EQ(list->currentRow(), 0);
    EXPECT_EQ(query.fieldByName("CATEGORIA")->asString(), "Socio");

    query.edit();
    QTest::keyClick(list, Qt::Key_Down);
    EXPECT_EQ(list->currentRow(), 1);
    query.post(); // the choice goes in with the record
    EXPECT_EQ(query.fieldByName("CATEGORIA")->asString(), "Invitado");
}

TEST_F(DataViewControlsTest, APicturePastedIsKeptAsPngAndDeleteRemovesIt)
{
    // 40 by 20 differs from the control's 64 by 64, so the stored size shows that the picture
    // itself was kept and not its view on screen.
    QGuiApplication::clipboard()->setImage(QImage::fromData(png(40, 20)));
    image->setFocus();
    // Browsing, nothing is pasted.
    QTest::keyClick(image, Qt::Key_V, Qt::ControlModifier);
    EXPECT_TRUE(image->picture().isNull());

    query.edit();
    QTest::keyClick(image, Qt::Key_V, Qt::ControlModifier);
    ASSERT_FALSE(image->picture().isNull());
    query.post();
    // Decodes the field's bytes, not the picture on show, so this tells what went into the record.
    const QImage stored = QImage::fromData(query.fieldByName("FOTO")->value().toByteArray());
    EXPECT_EQ(stored.size(), QSize(40, 20));
    window.grab().save(test::screenshotPath("data-aware-text-list-picture.png"));

    query.edit();
    QTest::keyClick(image, Qt::Key_Delete);
    query.post();
    // Deleting has to leave the field null, not holding an empty value.
    EXPECT_TRUE(query.fieldByName("FOTO")->isNull());
    EXPECT_TRUE(image->picture().isNull());
}

// A stored picture is read within bounds: one hiding compressed text shows small and whole, one
// larger than a picture field shows or one that is damaged shows no picture.
TEST_F(DataViewControlsTest, AStoredPictureIsReadWithinBoundsOrNotShown)
{
    namespace pictures = test::pictures;
    const QImage picture = pictures::bands(40, 20);
    const QByteArray png = pictures::encoded(picture, "PNG");
    // In the order of the records they go to: one pixel too wide, hidden text, and a file without
    // its last byte. That byte belongs to the checksum of PNG's closing chunk, so the pixels are
    // complete and the file must still be refused.
    const QByteArray stored[] = {
        pictures::encoded(pictures::bands(ui::kLargestPicture.width() + 1, 1), "PNG"),
        pictures::withChunks(png, pictures::hiddenText(16, 7'000'000)),
        png.left(png.size() - 1),
    };
    // Closed while the rows change, so that opening it again reads the new pictures.
    query.close();
    exec("INSERT INTO FICHA (NUMERO, NOMBRE) VALUES (3, 'Eva')");
    db::Statement update(database(), transaction());
    update.prepare("UPDATE FICHA SET FOTO = :FOTO WHERE NUMERO = :NUMERO");
    for (int i = 0; i < 3; ++i) {
        update.setParameter("FOTO", stored[i]);
        // The query sorts by NUMERO, so record i + 1 holds stored[i] and next() walks the array in
        // order.
        update.setParameter("NUMERO", i + 1);
        update.execute();
    }
    transaction().commitRetaining();

    query.open();
    // Without this, an update that stored nothing would pass for a refused picture.
    ASSERT_FALSE(query.fieldByName("FOTO")->isNull());
    EXPECT_TRUE(image->picture().isNull()) << "too large";
    {
        // The ceiling covers the move to the second record, which is when its picture is read and
        // the hidden text could be unpacked.
        const test::MemoryCeiling ceiling(64 * 1024 * 1024);
        query.next();
        ASSERT_EQ(query.fieldByName("FOTO")->value().toByteArray(), stored[1]);
        // Images of different formats do not compare equal, and a pixmap may give back another
        // format, so it is converted first.
        EXPECT_EQ(image->picture().toImage().convertToFormat(QImage::Format_RGB32), picture);
    }
    window.grab().save(test::screenshotPath("data-aware-picture-hiding-text.png"));
    query.next();
    ASSERT_FALSE(query.fieldByName("FOTO")->isNull());
    EXPECT_TRUE(image->picture().isNull()) << "cut short";
}
