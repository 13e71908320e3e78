#include "entity/DEGrid.h"
#include "frames/DEDBRichEditFrame.h"
#include "frames/DEFrames.h"
#include "platform/data/Dataset.h"
#include "tests/entity/EntityFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/OpenForms.h"
#include "visual/ValidatedDataEntity.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QTest>

using namespace tolvana;
using db::FieldType;

namespace {

// Index cards: a number, a surname, notes (a blob), a computed text and a hidden code.
class TFicha : public TValidatedDataEntity
{
    Q_OBJECT
    TOLVANA_ENTITY(TFicha)
public:
    explicit TFicha(QObject *owner = nullptr) : TValidatedDataEntity(owner)
    {
        Query->setSqlText("SELECT NUMERO, APELLIDO, NOTAS, CODIGO FROM FICHA ORDER BY NUMERO");
        Query->setKeyFields("NUMERO");
        Query->addField("NUMERO", FieldType::Integer)->setRequired(true);
        Query->addField("APELLIDO", FieldType::VarChar, data::FieldKind::Data, 30);
        Query->addField("NOTAS", FieldType::BlobText);
        Query->addField("CODIGO", FieldType::Integer)->setVisible(false);
        Query->addField("RESUMEN", FieldType::VarChar, data::FieldKind::Calculated, 40);
    }
    static QString Clase() { return "Ficha"; }
    static QString Nombre(bool) { return "Fichas"; }
    static bool Abstracta() { return false; }
    static void getCreateSQL(QStringList &List)
    {
        List = {"CREATE TABLE FICHA (NUMERO INTEGER NOT NULL PRIMARY KEY, APELLIDO VARCHAR(30),",
                "NOTAS BLOB SUB_TYPE TEXT, CODIGO INTEGER);"};
    }
    void Validate() override
    {
        TValidatedDataEntity::Validate();
        ABMObject->setInsertSql({"INSERT INTO FICHA (NUMERO, APELLIDO, NOTAS, CODIGO)",
                                 "VALUES (:numero, :apellido, :notas, :codigo)"});
        ABMObject->setModifySql({"UPDATE FICHA SET APELLIDO = :apellido, NOTAS = :notas",
                                 "WHERE NUMERO = :old_numero"});
        ABMObject->setDeleteSql({"DELETE FROM FICHA WHERE NUMERO = :old_numero"});
    }
    int SortGroupsCount() override { return 2; }
    void AddSortGroupFields(int Index, QList<data::Field *> &List) override
    {
        List << Query->fieldByName(Index == 0 ? "NUMERO" : "APELLIDO");
    }
};
TOLVANA_ENTITY_CLASS(TFicha)

// A window whose form places a filter and a search box on the surname and a search box on the
// number.
class TFormFichas : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TFormFichas(QWidget *parent = nullptr) : TDEBaseForm(parent)
    {
        filtro = new TDESearchEditFrame(FiltrosPanel);
        filtro->SearchEdit->SetDataField("APELLIDO");
        filtro->SearchEdit->setSearchCriteria("LIKE");
        FiltrosPanel->layout()->addWidget(filtro);
        porApellido = new TDESearchEditFrame(BuscadoresPanel);
        porApellido->SearchEdit->SetDataField("APELLIDO");
        BuscadoresPanel->layout()->addWidget(porApellido);
        porNumero = new TDESearchEditFrame(BuscadoresPanel);
        porNumero->SearchEdit->SetDataField("NUMERO");
        BuscadoresPanel->layout()->addWidget(porNumero);
    }
    TDESearchEditFrame *filtro, *porApellido, *porNumero;
};

// A report of the cards that counts what is asked of it.
class TInformeFichas : public TFRBaseReport
{
    Q_OBJECT
    TOLVANA_REPORT(TInformeFichas)
public:
    explicit TInformeFichas(QWidget *owner = nullptr) : TFRBaseReport(owner) { ++made; }
    static QString ClaseEntidad() { return "Ficha"; }
    static double Version() { return 1.0; }
    static QString Nombre() { return "Fichas"; }
    bool Mostrar() override
    {
        ++shown;
        // A report walks the rows; the window must find its row again afterwards.
        GetEntity()->Query->first();
        if (fail)
            throw std::runtime_error("la impresora no responde");
        return true;
    }
    static inline int made = 0;
    static inline int shown = 0;
    static inline bool fail = false;
};
TOLVANA_REPORT_CLASS(TInformeFichas)

class BaseFormPanelsTest : public test::EntityFixture
{
protected:
    void SetUp() override
    {
        EntityFixture::SetUp();
        exec("CREATE TABLE FICHA (NUMERO INTEGER NOT NULL PRIMARY KEY, APELLIDO VARCHAR(30), "
             "NOTAS BLOB SUB_TYPE TEXT, CODIGO INTEGER)");
        transaction().commitRetaining();
        exec("INSERT INTO FICHA VALUES (1, 'Pérez', 'ninguna', 1)");
        exec("INSERT INTO FICHA VALUES (2, 'O''Brien', NULL, 2)");
        exec("INSERT INTO FICHA VALUES (3, 'Gómez', NULL, 3)");
        transaction().commitRetaining();
        connectBroker();
        ficha.reset(static_cast<TFicha *>(TFicha::classRef().Create(nullptr)));
        ficha->SetDataBase(&database(), &transaction());
        TInformeFichas::made = TInformeFichas::shown = 0;
        TInformeFichas::fail = false;
    }
    void TearDown() override
    {
        test::deleteOpenForms();
        ReportBroker()->removeClass(TInformeFichas::classRef());
        ficha.reset();
        EntityFixture::TearDown();
    }
    QStringList surnames()
    {
        QStringList out;
        for (ficha->Query->first(); !ficha->Query->eof(); ficha->Query->next())
            out << ficha->Query->fieldByName("APELLIDO")->asString();
        return out;
    }
    std::unique_ptr<TFicha> ficha;
};

TEST_F(BaseFormPanelsTest, AWindowWithoutFieldControlsGetsAFramePerShownField)
{
    auto *form = TDEBaseForm::create<TDEBaseForm>();
    form->SetDataEntity(ficha.get());
    QStringList names;
    for (const QPointer<QWidget> &control : form->DBControls())
        names << control->objectName();
    // Field order; hidden and computed fields get none; the blob gets the rich-text frame.
    EXPECT_EQ(names, (QStringList{"DEFrameNUMERO", "DEFrameAPELLIDO", "DEFrameNOTAS"}));
    EXPECT_TRUE(qobject_cast<TDEDBRichEditFrame *>(form->DBControls()[2].data()));
    // The grid shows neither the blob nor hidden or computed fields.
    QStringList columns;
    for (const TDEGrid::Column &c : form->DEGrid1->Columns())
        columns << c.FieldName;
    EXPECT_EQ(columns, (QStringList{"NUMERO", "APELLIDO"}));
    form->show();
    QCoreApplication::processEvents();
    form->grab().save(test::screenshotPath("entity-window-generated-frames.png"));
    // The Tab key goes through them in that order.
    EXPECT_EQ(form->DBControls()[0]->nextInFocusChain()->isAncestorOf(form->DBControls()[1]) ||
                  form->DBControls()[0]->isAncestorOf(form->DBControls()[0]->nextInFocusChain()),
              true);

    // Bound to another entity, the frames made for the first one go.
    form->SetDataEntity(nullptr);
    form->SetDataEntity(ficha.get());
    EXPECT_EQ(form->findChildren<TDEFrame *>("DEFrameNUMERO").size(), 1);
}

TEST_F(BaseFormPanelsTest, AFieldTheFormShowsGetsNoSecondFrame)
{
    struct TConApellido : TDEBaseForm
    {
        TConApellido()
        {
            auto *frame = new TDEDBEditFrame(ControlPanel);
            frame->setObjectName("Propio");
            frame->SetDataField(0, "apellido"); // names compare without case
            frame->setProperty("Tag", 2);       // after the frame of field 1, before field 2's
            ControlPanel->layout()->addWidget(frame);
        }
    };
    auto *form = TDEBaseForm::create<TConApellido>();
    form->SetDataEntity(ficha.get());
    EXPECT_TRUE(form->findChildren<TDEFrame *>("DEFrameAPELLIDO").isEmpty());
    QStringList order;
    auto *layout = form->ControlPanel->layout();
    for (int i = 0; i < layout->count(); ++i)
        if (QWidget *w = layout->itemAt(i)->widget())
            order << w->objectName();
    EXPECT_EQ(order, (QStringList{"DEFrameNUMERO", "Propio", "DEFrameNOTAS"}));
}

TEST_F(BaseFormPanelsTest, TheFilterPanelFiltersAndItsHeaderShowsIt)
{
    auto *form = TDEBaseForm::create<TFormFichas>();
    form->SetDataEntity(ficha.get());
    // Hostile text is a value like any other: it finds the row that holds it, nothing more.
    form->filtro->SearchEdit->setText("O'B");
    form->DoFiltrar(nullptr);
    EXPECT_EQ(surnames(), QStringList{"O'Brien"});
    EXPECT_EQ(form->PanelFiltrar->StaticText1->palette().color(QPalette::WindowText),
              QPalette().color(QPalette::Highlight));
    form->filtro->SearchEdit->setText("x' OR '1'='1");
    form->DoFiltrar(nullptr);
    EXPECT_TRUE(surnames().isEmpty());
    // Emptied, the filter goes and the caption is plain again.
    form->filtro->SearchEdit->Clear();
    form->DoFiltrar(nullptr);
    EXPECT_EQ(surnames().size(), 3);
    EXPECT_EQ(form->PanelFiltrar->StaticText1->palette().color(QPalette::WindowText),
              QPalette().color(QPalette::WindowText));
}

TEST_F(BaseFormPanelsTest, TheSearchPanelFollowsTheSortAndFinds)
{
    auto *form = TDEBaseForm::create<TFormFichas>();
    form->SetDataEntity(ficha.get());
    // Sorted by number: only the number's box is offered.
    EXPECT_TRUE(form->porNumero->SearchEdit->GetVisible());
    EXPECT_FALSE(form->porApellido->SearchEdit->GetVisible());
    EXPECT_TRUE(form->porApellido->isHidden());
    form->porNumero->SearchEdit->setText("3");
    form->DoBuscar(nullptr);
    EXPECT_EQ(ficha->Query->fieldByName("APELLIDO")->asString(), "Gómez");
    // Sorted by surname: the surname's box comes back, the number's goes and is emptied.
    ficha->setSortGroup(1);
    form->SortChanged(ficha.get());
    EXPECT_TRUE(form->porApellido->SearchEdit->GetVisible());
    EXPECT_FALSE(form->porNumero->SearchEdit->GetVisible());
    EXPECT_TRUE(form->porNumero->SearchEdit->text().isEmpty());
    form->porApellido->SearchEdit->setText("Pérez");
    form->DoBuscar(nullptr);
    EXPECT_EQ(ficha->Query->fieldByName("NUMERO")->asInteger(), 1);

    // A control hidden because its field is not shown stays hidden whatever the sort.
    form->HideSearcher("apellido");
    form->SortChanged(ficha.get());
    EXPECT_TRUE(form->porApellido->isHidden());
    form->HideFilter("NoExiste"); // no control: nothing happens
    EXPECT_FALSE(form->filtro->isHidden());
}

TEST_F(BaseFormPanelsTest, AGeneratedWindowWorksFromTheKeyboardAlone)
{
    auto *form = TDEBaseForm::create<TDEBaseForm>();
    form->SetDataEntity(ficha.get());
    form->show();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form, 60000));
    form->DEGrid1->setFocus();
    auto type = [](int key, Qt::KeyboardModifiers mods = Qt::NoModifier) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key(key), mods);
        QCoreApplication::processEvents();
    };
    type(Qt::Key_A, Qt::ControlModifier);
    ASSERT_EQ(ficha->Source->state(), data::DatasetState::Insert);
    // The focus is in the first frame made for the entity.
    EXPECT_TRUE(form->DBControls()[0]->isAncestorOf(QApplication::focusWidget()));
    QTest::keyClicks(QApplication::focusWidget(), "4");
    type(Qt::Key_Return);
    QTest::keyClicks(QApplication::focusWidget(), "Ruiz");
    // Accepted with its key while the surname is still being typed: nothing typed is lost.
    type(Qt::Key_F4, Qt::ControlModifier);
    EXPECT_EQ(ficha->Source->state(), data::DatasetState::Browse);
    EXPECT_EQ(scalar("SELECT APELLIDO FROM FICHA WHERE NUMERO = 4").toString(), "Ruiz");
    // And delete it again, confirming.
    answers << mrYes;
    type(Qt::Key_B, Qt::ControlModifier);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM FICHA WHERE NUMERO = 4").toInt(), 0);
}

TEST_F(BaseFormPanelsTest, PrintingKeepsTheRowAndReusesASingleReport)
{
    ReportBroker()->addClass(TInformeFichas::classRef());
    auto *form = TDEBaseForm::create<TDEBaseForm>();
    form->SetDataEntity(ficha.get());
    ficha->Query->last();
    ficha->AImprimir->execute();
    EXPECT_EQ(TInformeFichas::shown, 1);
    EXPECT_EQ(ficha->Query->fieldByName("NUMERO")->asInteger(), 3);
    ficha->AImprimir->execute();
    EXPECT_EQ(TInformeFichas::shown, 2);
    EXPECT_EQ(TInformeFichas::made, 1); // one report for the entity: the same one again

    // A failing report still gives the row and the controls back, and its error goes on.
    TInformeFichas::fail = true;
    EXPECT_THROW(form->Imprimir(ficha.get()), std::runtime_error);
    EXPECT_EQ(ficha->Query->fieldByName("NUMERO")->asInteger(), 3);
    EXPECT_FALSE(ficha->Query->controlsDisabled());
}

} // namespace

#include "BaseFormPanelsTest.moc"
