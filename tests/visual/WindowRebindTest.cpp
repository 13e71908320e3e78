// What an entity window keeps from the entity it showed before: nothing of it may reach the next
// one, and nothing that went with it may still be called.
#include "frames/DEDBLookupEditFrame.h"
#include "frames/DEFrames.h"
#include "platform/data/Field.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/FormFixture.h"
#include "visual/report/FRBaseReport.h"
#include "visual/report/ReportBroker.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"
#include "visual/search/DESearchLookup.h"
#include "visual/search/FilBusFrame.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QTest>

using namespace tolvana;

namespace {

// The enrolments' window of a module: the service by its name and the schedule by its code in
// the filter panel, and a designed frame for the number.
class TFormInscripciones : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TFormInscripciones(QWidget *parent = nullptr) : TDEBaseForm(parent)
    {
        setObjectName("FormInscripciones");
        porPrestacion = new TDESearchLookupFrame(FiltrosPanel);
        porPrestacion->SearchLookup->SetDataField("PRESTACION");
        FiltrosPanel->layout()->addWidget(porPrestacion);
        porHorario = new TDESearchEditFrame(FiltrosPanel);
        porHorario->SearchEdit->SetDataField("HORARIO");
        FiltrosPanel->layout()->addWidget(porHorario);
        numero = new TDEDBEditFrame(ControlPanel);
        numero->SetDataField(0, "NUMERO");
        ControlPanel->layout()->addWidget(numero);
    }
    static QString ClaseEntidad() { return "Inscripcion"; }
    QString claseEntidad() const override { return ClaseEntidad(); }
    TDESearchLookupFrame *porPrestacion;
    TDESearchEditFrame *porHorario;
    TDEDBEditFrame *numero;
};
const TDEFormClassOf<TFormInscripciones> inscripcionesClass;

// The enrolments' one report, telling which entity it printed.
class TInformeInscripciones : public TFRBaseReport
{
    Q_OBJECT
    TOLVANA_REPORT(TInformeInscripciones)
public:
    explicit TInformeInscripciones(QWidget *owner = nullptr) : TFRBaseReport(owner) {}
    static QString ClaseEntidad() { return "Inscripcion"; }
    static double Version() { return 1.0; }
    static QString Nombre() { return "Inscripciones"; }
    bool Mostrar() override
    {
        printed << GetEntity();
        return true;
    }
    static inline QList<TDataEntity *> printed;
};
TOLVANA_REPORT_CLASS(TInformeInscripciones)

class WindowRebindTest : public test::FormFixture
{
protected:
    void SetUp() override
    {
        FormFixture::SetUp();
        forms.addClass(inscripcionesClass);
        TInformeInscripciones::printed.clear();
    }
    void TearDown() override
    {
        ReportBroker()->removeClass(TInformeInscripciones::classRef());
        FormFixture::TearDown();
    }
    // A new instance of the enrolments (the main role shares none), open.
    TDataEntity *enrolments()
    {
        TDataEntity *e = broker->getEntity("Inscripcion", etMain);
        e->Open();
        return e;
    }
};

} // namespace

TEST_F(WindowRebindTest, ALookupFrameOfAnUnboundWindowPicksNothing)
{
    TDEBaseForm *window = forms.getForm("Entrada", etMain); // a plain window
    window->SetDataEntity(enrolments());
    auto *frame = window->findChild<TDEDBLookupEditFrame *>("DEFramePRESTACION");
    ASSERT_TRUE(frame);
    ASSERT_TRUE(frame->OnLookup);

    // Unbound, the window's lookup entries are gone; the frame stays until the next binding.
    window->SetDataEntity(nullptr);
    QStringList shown;
    onModalWindows({[&](TDEBaseForm *f) {
        shown << f->Clase();
        cancel(f);
    }});
    frame->DoLookup();
    onModalWindows({});
    EXPECT_TRUE(shown.isEmpty());
    EXPECT_FALSE(frame->OnLookup);
}

TEST_F(WindowRebindTest, AWindowBoundToAnotherEntityPrintsThatOne)
{
    ReportBroker()->addClass(TInformeInscripciones::classRef());
    TDataEntity *first = enrolments();
    TDataEntity *second = enrolments();
    ASSERT_NE(first, second);
    TDEBaseForm *window = forms.getForm("Inscripcion", etMain);
    window->SetDataEntity(first);
    window->Imprimir(first);
    window->SetDataEntity(second); // directly, without unbinding first
    window->Imprimir(second);
    EXPECT_EQ(TInformeInscripciones::printed, (QList<TDataEntity *>{first, second}));
}

TEST_F(WindowRebindTest, WhatTheWindowHidForOneEntityComesBackForTheNext)
{
    TDataEntity *partial = enrolments();
    partial->Query->fieldByName("HORARIO")->setVisible(false);
    partial->Query->fieldByName("PRESTACION")->setVisible(false);
    TDataEntity *whole = enrolments();
    auto *window = qobject_cast<TFormInscripciones *>(forms.getForm("Inscripcion", etMain));
    ASSERT_TRUE(window);
    const int maxHeight = window->PanelFiltrar->MaxHeight();

    window->SetDataEntity(partial);
    EXPECT_TRUE(window->porHorario->isHidden());
    EXPECT_LT(window->PanelFiltrar->MaxHeight(), maxHeight);
    // A hidden lookup filter is still told its lookup, as the window's lookups have it.
    EXPECT_NE(window->porPrestacion->SearchLookup->LookupEntity(), nullptr);
    EXPECT_EQ(window->porPrestacion->SearchLookup->LookupKeyField().toUpper(), "NUMERO");

    window->SetDataEntity(whole);
    EXPECT_FALSE(window->porHorario->isHidden());
    EXPECT_FALSE(window->porPrestacion->isHidden());
    EXPECT_EQ(window->PanelFiltrar->MaxHeight(), maxHeight);
    window->AFiltrar->setChecked(true);
    window->resize(700, 400);
    window->show();
    QCoreApplication::processEvents();
    window->grab().save(test::screenshotPath("entity-window-filters-after-rebinding.png"));
}

TEST_F(WindowRebindTest, TheFieldOfAFieldFrameIsItsFirstOne)
{
    auto *window = qobject_cast<TFormInscripciones *>(forms.getForm("Inscripcion", etMain));
    ASSERT_TRUE(window);
    EXPECT_EQ(TDEBaseForm::getDataField(window->numero), "NUMERO");
    EXPECT_EQ(TDEBaseForm::getDataField(window->porHorario), "");
}

#include "WindowRebindTest.moc"
