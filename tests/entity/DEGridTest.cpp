/*
 * Checks a data-bound table view against an entity with a main query and a lookup query: which
 * columns it builds, how wide they are, what clicks on the titles do to the order, how the sort
 * marks are painted, and which keys and clicks run its action. The fixture opens the entity on
 * thirty rows but leaves the grid unbound, so a test can set up columns before SetDataEntity binds
 * the two. Tests that click or type show the window first.
 */
#include "entity/DEGrid.h"

#include "platform/data/DatasetModel.h"
#include "platform/ui/Action.h"
#include "tests/entity/EntityFixture.h"

#include <QHeaderView>
#include <QImage>
#include <QSignalSpy>
#include <QTest>

using namespace tolvana;
using db::FieldType;

namespace {

// Thirty numbered rows with a name, a code described in another table, and a hidden note. The
// description comes through the lookup query, one row for the current record.
class TEntidadGrilla : public TDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TEntidadGrilla)
public:
    explicit TEntidadGrilla(QObject *owner = nullptr) : TDataEntity(owner)
    {
        Query->setSql({"SELECT NUMERO, NOMBRE, CODIGO, NOTA FROM GRILLA"});
        Query->setKeyFields("NUMERO");
        // The last argument counts characters, not pixels; the tests multiply it by averageChar()
        // to get a lower bound for the column.
        field("NUMERO", FieldType::Integer, 0, "N", 1);
        field("NOMBRE", FieldType::VarChar, 30, "Nombre", 12);
        field("CODIGO", FieldType::Integer, 0, "Código", 4);
        field("NOTA", FieldType::VarChar, 10, "Nota", 10)->setVisible(false);
        QLookup->setSql({"SELECT DESCRIPCION FROM DESCR WHERE CODIGO = :CODIGO"});
        QLookup->addField("DESCRIPCION", FieldType::VarChar, data::FieldKind::Data, 20)
            ->setDisplayWidth(8);
        // Ties :CODIGO to the main query's current record, so moving to another row brings another
        // description.
        QLookup->setMasterSource(Source);
        setShowLookups(true);
    }
    static QString Clase() { return "Grilla"; }
    static bool Abstracta() { return false; }

private:
    data::Field *field(const char *name, FieldType type, int size, const char *label, int width)
    {
        data::Field *f = Query->addField(name, type, data::FieldKind::Data, size);
        f->setDisplayLabel(QString::fromUtf8(label));
        f->setDisplayWidth(width);
        return f;
    }
};

TOLVANA_ENTITY_CLASS(TEntidadGrilla)

// Records the keys that the grid leaves to its window.
class Window : public QWidget
{
public:
    QList<int> keys;

protected:
    // A widget that ignores a key passes it to its parent, so what arrives here was not consumed
    // by the grid.
    void keyPressEvent(QKeyEvent *event) override { keys << event->key(); }
};

class DEGridTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE GRILLA (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30), CODIGO "
             "INTEGER, "
             "NOTA VARCHAR(10))");
        exec("CREATE TABLE DESCR (CODIGO INTEGER NOT NULL PRIMARY KEY, DESCRIPCION VARCHAR(20))");
        transaction().commitRetaining();
        // The letter steps by seven through the alphabet: row 1 gets 'H', row 11 'Z' (77 % 26 =
        // 25) and row 26 'A'. 7 and 26 share no factor, so 'A' and 'Z' come up once each in thirty
        // rows, and neither end of the name order is the first or last row by number. Odd rows get
        // code 10, even ones 20.
        for (int i = 1; i <= 30; ++i)
            exec(QString("INSERT INTO GRILLA VALUES (%1, 'Nombre %2', %3, 'n')")
                     .arg(i)
                     .arg(QChar('A' + (i * 7) % 26))
                     .arg(i % 2 ? 10 : 20));
        exec("INSERT INTO DESCR VALUES (10, 'Diez')");
        exec("INSERT INTO DESCR VALUES (20, 'Veinte')");
        transaction().commitRetaining();
        entity.reset(TEntidadGrilla::classRef().Create(nullptr));
        entity->SetDataBase(&database(), &transaction());
        entity->Open();
        // The window is only the parent; the pointer owns the grid. TearDown resets it before the
        // entity it is bound to, and while the window still lives.
        grid = std::make_unique<TDEGrid>(&window);
        window.resize(700, 300);
        grid->setGeometry(0, 0, 700, 300);
    }
    void TearDown() override
    {
        grid.reset();
        entity.reset();
        EntityFixture::TearDown();
    }
    void show()
    {
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window, 60000));
    }
    data::Field *f(const char *name) { return entity->Query->fieldByName(name); }
    // A column whose field was found in no data set has a null columnField, hence the check before
    // the name is compared. -1 means that no column shows the field.
    int columnOf(const char *name)
    {
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (grid->columnField(c) && grid->columnField(c)->fieldName() == name)
                return c;
        return -1;
    }
    QVariant cell(int row, const char *name)
    {
        return grid->model()->index(row, columnOf(name)).data(data::DatasetModel::ValueRole);
    }
    QPoint titleCentre(int column)
    {
        QHeaderView *h = grid->horizontalHeader();
        return QPoint(h->sectionViewportPosition(column) + h->sectionSize(column) / 2,
                      h->height() / 2);
    }
    void clickTitle(const char *name)
    {
        QTest::mouseClick(grid->horizontalHeader()->viewport(), Qt::LeftButton, {},
                          titleCentre(columnOf(name)));
    }
    QPoint cellCentre(int row, int column)
    {
        return grid->visualRect(grid->model()->index(row, column)).center();
    }
    int averageChar() const { return QFontMetrics(grid->font()).averageCharWidth(); }
    // What the shown columns take.
    int shownWidth() const
    {
        int total = 0;
        for (int c = 0; c < grid->model()->columnCount(); ++c)
            if (!grid->isColumnHidden(c))
                total += grid->columnWidth(c);
        return total;
    }

    Window window;
    std::unique_ptr<TDataEntity> entity;
    std::unique_ptr<TDEGrid> grid;
};

TEST_F(DEGridTest, DesignedColumnsTakeTheirFieldsFromBothDataSets)
{
    // An empty title leaves the choice to the grid: the field's label, or its name where no label
    // was set, as with DESCRIPCION. NOTA is there as a field that is hidden itself, FALTA as a
    // name that neither data set knows; it keeps its place as a hidden column without a field.
    grid->setColumns({{"NUMERO", ""},
                      {"NOMBRE", "Nombre completo"},
                      {"NOTA", ""},
                      {"FALTA", ""},
                      {"DESCRIPCION", ""},
                      {"CODIGO", ""}});
    grid->SetDataEntity(entity.get());

    struct Case
    {
        int column;
        const char *field; // nullptr: none
        bool fromLookup, hidden;
        const char *title;
    } cases[] = {
        {0, "NUMERO", false, false, "N"},
        {1, "NOMBRE", false, false, "Nombre completo"},
        {2, "NOTA", false, true, "Nota"},
        {3, nullptr, false, true, "FALTA"},
        {4, "DESCRIPCION", true, false, "DESCRIPCION"},
        {5, "CODIGO", false, false, "Código"},
    };
    ASSERT_EQ(grid->model()->columnCount(), 6);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.column);
        data::Field *field = grid->columnField(c.column);
        EXPECT_EQ(field ? field->fieldName() : QString(), c.field ? c.field : QString());
        if (field) {
            EXPECT_EQ(field->dataset(), c.fromLookup ? entity->QLookup : entity->Query);
        }
        EXPECT_EQ(grid->isColumnHidden(c.column), c.hidden);
        EXPECT_EQ(grid->model()->headerData(c.column, Qt::Horizontal).toString(),
                  QString::fromUtf8(c.title));
    }
    // Visible columns only (NUMERO, NOMBRE, DESCRIPCION, CODIGO), as wide as the grid makes them.
    EXPECT_EQ(grid->TotalWidth(), shownWidth());
    EXPECT_GT(grid->TotalWidth(), (1 + 12 + 8 + 4) * averageChar());
    EXPECT_EQ(grid->toolTip(), "Registros que cumplen los criterios de búsqueda");
}

TEST_F(DEGridTest, DefaultColumnsAreTheMainDataSetsFields)
{
    grid->SetDataEntity(entity.get());
    // NOTA counts among the four although it is hidden; the lookup's field is not added unasked.
    ASSERT_EQ(grid->model()->columnCount(), 4);
    EXPECT_EQ(columnOf("DESCRIPCION"), -1);
    EXPECT_TRUE(grid->isColumnHidden(columnOf("NOTA")));
    EXPECT_EQ(grid->TotalWidth(), shownWidth());

    // Widths follow the display widths, each column at least as wide as its characters.
    f("CODIGO")->setDisplayWidth(25);
    // Unbinding drops the columns, and binding again builds them from the display widths as they
    // are now, so the 25 takes effect.
    grid->SetDataEntity(nullptr);
    EXPECT_EQ(grid->TotalWidth(), 0);
    EXPECT_EQ(grid->model()->columnCount(), 0);
    grid->SetDataEntity(entity.get());
    EXPECT_GE(grid->columnWidth(columnOf("CODIGO")), 25 * averageChar());
    EXPECT_GT(grid->columnWidth(columnOf("CODIGO")), grid->columnWidth(columnOf("NOMBRE")));
    EXPECT_GE(grid->columnWidth(columnOf("NOMBRE")), 12 * averageChar());
}

TEST_F(DEGridTest, AWidthTheUserGaveSurvivesTheReadingAgainThatASortDoes)
{
    grid->SetDataEntity(entity.get());
    const int nombre = columnOf("NOMBRE");
    grid->setColumnWidth(nombre, 333);
    // Closing and opening the query, as a sort does, happens under a grid that stays bound, so the
    // columns must not be measured afresh as they are after SetDataEntity.
    entity->Query->close();
    entity->Query->open();
    EXPECT_EQ(grid->columnWidth(nombre), 333);
}

TEST_F(DEGridTest, TheLookupColumnShowsOnTheCurrentRowOnly)
{
    grid->setColumns({{"NUMERO", ""}, {"DESCRIPCION", ""}});
    grid->SetDataEntity(entity.get());
    ASSERT_EQ(entity->Query->currentRow(), 0);
    struct Case
    {
        // Rows count from zero: row 0 is NUMERO 1 with code 10, row 1 is NUMERO 2 with code 20,
        // and row 4 is NUMERO 5 with code 10 again.
        int current;
        const char *shown; // on the current row; the others show nothing
    } cases[] = {{0, "Diez"}, {1, "Veinte"}, {4, "Diez"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.current);
        entity->Query->setCurrentRow(c.current);
        for (int row = 0; row < 6; ++row)
            EXPECT_EQ(grid->model()->index(row, 1).data().toString(),
                      row == c.current ? c.shown : "");
    }
}

TEST_F(DEGridTest, TitleClicksReverseOnlyFieldsOfTheCurrentGroup)
{
    grid->SetDataEntity(entity.get());
    show();
    QSignalSpy titles(grid.get(), &TDEGrid::titleClicked);
    ASSERT_EQ(entity->SortGroup(), 0); // NUMERO

    // The steps follow on from each other. Sorting by program opens a new group, and from then on
    // only titles of that group's fields reverse the order: after NOMBRE ascending one click
    // brings 'Nombre Z' on top, a click on CODIGO changes nothing, and a second click on NOMBRE
    // brings 'Nombre A'. A null first value is not checked.
    struct Step
    {
        const char *setup; // a field to sort with first, by program
        const char *click;
        int group;
        const char *firstNumero, *firstNombre;
    } steps[] = {
        {nullptr, "NUMERO", 0, "30", nullptr},        // reversed
        {nullptr, "NOMBRE", 0, "30", nullptr},        // outside the group: nothing
        {nullptr, "NUMERO", 0, "1", nullptr},         // back to the first order
        {"NOMBRE", "NOMBRE", 1, nullptr, "Nombre Z"}, // another group, reversed by its title
        {nullptr, "CODIGO", 1, nullptr, "Nombre Z"},  // outside that group
        {nullptr, "NOMBRE", 1, nullptr, "Nombre A"},
    };
    int clicks = 0;
    for (const Step &s : steps) {
        SCOPED_TRACE(QString("%1 %2").arg(s.setup).arg(s.click).toStdString());
        if (s.setup) {
            ASSERT_TRUE(entity->SortWithField(f(s.setup)));
        }
        clickTitle(s.click);
        ++clicks;
        EXPECT_EQ(entity->SortGroup(), s.group);
        if (s.firstNumero) {
            EXPECT_EQ(cell(0, "NUMERO").toString(), s.firstNumero);
        }
        if (s.firstNombre) {
            EXPECT_EQ(cell(0, "NOMBRE").toString(), s.firstNombre);
        }
    }
    // Each click counts, also the two that leave the order alone: the signal tells of the click,
    // not of a sort.
    EXPECT_EQ(titles.count(), clicks);
    // The grid's current row is the data set's row.
    EXPECT_EQ(grid->currentIndex().row(), entity->Query->currentRow());
}

TEST_F(DEGridTest, SortedTitlesHaveRoomForTheirTriangleBeforeAnyPainting)
{
    grid->SetDataEntity(entity.get()); // never shown: nothing has been painted
    const int numero = columnOf("NUMERO"), codigo = columnOf("CODIGO"), nombre = columnOf("NOMBRE");
    const int codigoBefore = grid->columnWidth(codigo);
    EXPECT_GE(grid->columnWidth(numero), grid->sortTitleWidth(numero));
    // Made a point of: one character and a one-letter title are narrower than any triangle.
    ASSERT_LT(1 * averageChar() + 8, grid->sortTitleWidth(numero));
    // CODIGO's four characters start out too narrow, so the width found after the sort has to come
    // from making room for the triangle.
    ASSERT_LT(codigoBefore, grid->sortTitleWidth(codigo));

    ASSERT_TRUE(entity->SortWithField(f("CODIGO")));
    EXPECT_GE(grid->columnWidth(codigo), grid->sortTitleWidth(codigo));
    // The room of the triangles is part of what the columns take.
    EXPECT_EQ(grid->TotalWidth(), shownWidth());
    const int nombreWidth = grid->columnWidth(nombre);

    show();
    // Taken before the grabs, which make the header and the grid paint at once, so a width that
    // painting changed would show as a difference.
    const QList<int> widths = {grid->columnWidth(numero), grid->columnWidth(codigo),
                               grid->columnWidth(nombre)};
    grid->horizontalHeader()->grab();
    grid->grab();
    EXPECT_EQ(widths, (QList<int>{grid->columnWidth(numero), grid->columnWidth(codigo),
                                  grid->columnWidth(nombre)}));
    EXPECT_EQ(grid->columnWidth(nombre), nombreWidth);
}

TEST_F(DEGridTest, TrianglesPointByDirectionAndOnlyOnSortedTitles)
{
    // Marked colours, so the triangle's edges can be told from the title's own drawing.
    QPalette palette = grid->palette();
    palette.setColor(QPalette::Light, QColor(255, 0, 0));
    palette.setColor(QPalette::Dark, QColor(0, 0, 255));
    grid->setPalette(palette);
    grid->SetDataEntity(entity.get());
    show();
    QHeaderView *header = grid->horizontalHeader();
    // Grabs one title and counts its marked pixels: blue ones anywhere, red ones only in the rows
    // a quarter of the height from the top and from the bottom. With a header 24 high those are
    // rows 6 and 18. The triangle's level edge lies in one of them, at the top when it points
    // down.
    auto redRows = [&](const char *name) {
        const int c = columnOf(name);
        const QImage image = header
                                 ->grab(QRect(header->sectionViewportPosition(c), 0,
                                              header->sectionSize(c), header->height()))
                                 .toImage();
        const int h = header->height() / 4;
        int top = 0, bottom = 0, blue = 0;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const QColor px = image.pixelColor(x, y);
                if (px == QColor(0, 0, 255))
                    ++blue;
                if (px != QColor(255, 0, 0))
                    continue;
                top += y == h;
                bottom += y == header->height() - h;
            }
        return std::tuple<int, int, int>(top, bottom, blue);
    };
    struct Case
    {
        const char *field;
        bool marked, pointsDown;
    } ascending[] = {{"NUMERO", true, true}, {"NOMBRE", false, false}, {"CODIGO", false, false}};
    for (const Case &c : ascending) {
        SCOPED_TRACE(c.field);
        const auto [top, bottom, blue] = redRows(c.field);
        EXPECT_EQ(blue > 0, c.marked);
        // The limit of 2 lets a slanted side or the tip cross the row without being taken for the
        // level edge.
        EXPECT_EQ(top > 2, c.marked && c.pointsDown);
        EXPECT_EQ(bottom > 2, c.marked && !c.pointsDown);
    }
    clickTitle("NUMERO"); // descending
    const auto [top, bottom, blue] = redRows("NUMERO");
    EXPECT_GT(blue, 0);
    EXPECT_LE(top, 2);
    EXPECT_GT(bottom, 2);

    // A field of the current group whose direction is 0 carries none.
    f("NUMERO")->setTag(0);
    // The title takes its direction from the field's tag, and the grab paints anew, so no refresh
    // is needed in between.
    EXPECT_EQ(std::get<2>(redRows("NUMERO")), 0);
}

TEST_F(DEGridTest, TheActionRunsOnCtrlEnterAndDoubleClickOnly)
{
    grid->SetDataEntity(entity.get());
    show();
    int runs = 0;
    ui::Action action("Elegir");
    action.onExecute = [&](ui::Action &) { ++runs; };
    grid->setAction(&action);
    grid->setFocus();

    // Return and Enter are two keys to Qt, and the second comes with the keypad modifier, which
    // must not stop Ctrl+Enter from being recognised. The combinations that do not run the action
    // must still reach the window.
    struct KeyCase
    {
        Qt::Key key;
        Qt::KeyboardModifiers modifiers;
        int runs;
        bool reachesWindow;
    } keys[] = {
        {Qt::Key_Return, Qt::ControlModifier, 1, false},
        {Qt::Key_Enter, Qt::ControlModifier | Qt::KeypadModifier, 1, false},
        {Qt::Key_Return, Qt::NoModifier, 0, true},
        {Qt::Key_Enter, Qt::KeypadModifier, 0, true},
        {Qt::Key_Return, Qt::ShiftModifier, 0, true},
    };
    for (const KeyCase &k : keys) {
        SCOPED_TRACE(QKeySequence(k.key | k.modifiers).toString().toStdString());
        runs = 0;
        window.keys.clear();
        QTest::keyClick(grid.get(), k.key, k.modifiers);
        EXPECT_EQ(runs, k.runs);
        EXPECT_EQ(window.keys.contains(k.key), k.reachesWindow);
    }

    // Row -1 has to stay the last case, because it leaves the query cut down to two rows, too few
    // for rows 2 and 3.
    struct MouseCase
    {
        const char *what;
        bool doubleClick;
        int row;
        int runs;
    } mice[] = {
        {"single click", false, 2, 0},
        {"double click", true, 3, 1},
        {"double click below the rows", true, -1, 0},
    };
    for (const MouseCase &m : mice) {
        SCOPED_TRACE(m.what);
        runs = 0;
        // The point for row -1 lies 2 pixels above the viewport's lower edge, and is free of rows
        // only once the query below is cut down.
        const QPoint at =
            m.row >= 0 ? cellCentre(m.row, 1) : QPoint(50, grid->viewport()->height() - 2);
        if (m.row < 0) {
            // Few rows, so there is space below them.
            entity->Query->close();
            entity->Query->setSql(
                {"SELECT NUMERO, NOMBRE, CODIGO, NOTA FROM GRILLA WHERE NUMERO < 3"});
            entity->Query->open();
        }
        // What a real double click delivers: press, release, double click, release.
        QTest::mouseClick(grid->viewport(), Qt::LeftButton, {}, at);
        if (m.doubleClick) {
            QTest::mouseDClick(grid->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseRelease(grid->viewport(), Qt::LeftButton, {}, at);
        }
        EXPECT_EQ(runs, m.runs);
        if (m.row >= 0) { // the click moved the record
            EXPECT_EQ(entity->Query->currentRow(), m.row);
        }
    }

    // Without an action Ctrl+Enter goes on to the window.
    grid->setAction(nullptr);
    window.keys.clear();
    QTest::keyClick(grid.get(), Qt::Key_Return, Qt::ControlModifier);
    EXPECT_TRUE(window.keys.contains(Qt::Key_Return));
}

TEST_F(DEGridTest, CurrentToFirstVisiblePutsTheCurrentRecordAtTheTop)
{
    // Also when the rows below it are not read yet.
    for (const int batch : {data::Query::DefaultFetchBatch, 4}) {
        SCOPED_TRACE(batch);
        entity->Query->close();
        // Set while the query is closed, before it reads. With a batch of 4, row 15 lies past the
        // first rows fetched, so moving there has to read further.
        entity->Query->setFetchBatch(batch);
        entity->Query->open();
        grid->SetDataEntity(entity.get());
        // At this height the view holds at most fifteen rows, as the ASSERT below makes sure. Rows
        // 15 to 29 are enough to fill it, so nothing keeps row 15 from the top.
        grid->setGeometry(0, 0, 700, 200);
        show();
        ASSERT_LT(grid->rowAt(grid->viewport()->height() - 1), 15); // row 15 starts out of sight
        entity->Query->setCurrentRow(15);
        grid->CurrentToFirstVisible();
        EXPECT_EQ(grid->rowAt(0), 15);
        EXPECT_EQ(entity->Query->currentRow(), 15);
    }
}

TEST_F(DEGridTest, AnEntityFreedFirstLeavesTheGridEmpty)
{
    grid->SetDataEntity(entity.get());
    show();
    // The reverse of TearDown's order: the grid has to let go of the entity and its fields by
    // itself. TearDown's own reset then finds an empty pointer.
    entity.reset();
    EXPECT_EQ(grid->DataEntity(), nullptr);
    EXPECT_EQ(grid->model()->columnCount(), 0);
    EXPECT_EQ(grid->TotalWidth(), 0);
    grid->grab(); // paints nothing of what is gone
}

} // namespace

#include "DEGridTest.moc"
