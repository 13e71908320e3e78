// The services, schedules and enrolments windows over a real database, as the user sees them.
#include "entity/DEGrid.h"
#include "frames/DEFrames.h"
#include "modules/prestaciones/HorariosForm.h"
#include "modules/prestaciones/InscripcionForm.h"
#include "modules/prestaciones/PrestacionForm.h"
#include "platform/data/FormatSettings.h"
#include "platform/ui/DataControls.h"
#include "tests/prestaciones/PrestacionesFixture.h"
#include "tests/support/WidgetTesting.h"
#include "tests/visual/OpenForms.h"
#include "visual/search/DECheckBoxSearch.h"
#include "visual/search/DESearchFrames.h"
#include "visual/window/FormBroker.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QRadioButton>
#include <QScrollArea>
#include <QStyle>
#include <QTest>
#include <functional>

using namespace tolvana;

namespace {

// The numbers an editing panel cuts: each numeric edit whose text is wider than the edit.
QStringList cutNumbers(QWidget &Window)
{
    QStringList cut;
    for (TDEDBEditFrame *frame : Window.findChildren<TDEDBEditFrame *>()) {
        const tolvana::data::Field *f = frame->DBEdit1->field();
        if (!f || !f->isNumeric() || !frame->isVisible())
            continue;
        const int needed = frame->DBEdit1->fontMetrics().horizontalAdvance(frame->DBEdit1->text());
        if (frame->DBEdit1->width() < needed + 8 ||
            !frame->rect().contains(frame->DBEdit1->geometry()) ||
            !frame->visibleRegion().boundingRect().contains(frame->DBEdit1->geometry()))
            cut << f->fieldName() + "=" + frame->DBEdit1->text();
    }
    return cut;
}

class PrestacionesWindowsTest : public test::PrestacionesFixture
{
protected:
    void SetUp() override
    {
        PrestacionesFixture::SetUp();
        // A main window of an earlier test in this program left its images and preference
        // store with the window broker and took them away: these windows go without.
        FormBroker()->setImages(nullptr);
        FormBroker()->SetPrefStore(nullptr);
        persona(1, "García", "Ana");
        persona(2, "López", "Juan");
        persona(7, "Pérez", "Luis");
        prestacion(1, "Natación", 100.0, 40.0, 7);
        prestacion(2, "Yoga", 50.0, 30.0);
        horario(1, 2, QTime(10, 0), QTime(11, 0));
        horario(1, 4, QTime(18, 30), QTime(19, 30));
        horario(2, 3, QTime(9, 0), QTime(10, 0));
        inscripcion(1, 1, hoy(-30), QDate(), 100.0);
        inscripcion(1, 2, hoy(-30), hoy(20), 50.0);
        inscripcion(1, 2, hoy(-120), hoy(-60), 45.0);
        inscripcion(2, 1, hoy(-10), QDate(), 100.0);
        transaction().commitRetaining();
    }
    void TearDown() override
    {
        test::deleteOpenForms();
        PrestacionesFixture::TearDown();
    }
    static void shot(QWidget &W, const QString &Name)
    {
        W.resize(900, 640);
        W.show();
        QCoreApplication::processEvents();
        EXPECT_TRUE(W.grab().save(test::screenshotPath(Name)));
    }
    // The instance a window makes for a child window: the class's own, with its lookups, bound to
    // the parent; the child window opens it.
    template <typename T> T *ventanaHija(TRelatedDataEntity *Padre)
    {
        auto *e = static_cast<T *>(broker->getEntity(T::Clase(), etMain, Padre, nullptr));
        e->SetFilterParent(Padre);
        return e;
    }
    static QStringList column(const TDEGrid &Grid, int Column)
    {
        QStringList texts;
        const QAbstractItemModel *m = Grid.model();
        for (int r = 0; r < m->rowCount(); ++r)
            texts << m->index(r, Column).data().toString();
        return texts;
    }
};

} // namespace

// The editing panel shows a service's price and share whole.
TEST_F(PrestacionesWindowsTest, TheServicesPanelShowsItsNumbersWhole)
{
    prestacion(3, "Pilates", 4500.0, 30.0, 7);
    transaction().commitRetaining();
    auto *p = entity<TEntidadPrestacion>();
    auto *form = TDEBaseForm::create<TPrestacionForm>();
    form->SetDataEntity(p);
    p->Open();
    form->resize(800, 560);
    form->show();
    ASSERT_TRUE(p->Query->locate("numero", 3));
    QCoreApplication::processEvents();
    EXPECT_EQ(cutNumbers(*form), QStringList());
    shot(*form, "prestaciones-numeros-enteros.png");
    broker->releaseEntity(p);
}

TEST_F(PrestacionesWindowsTest, TheServicesWindowShowsTheServicesTimetable)
{
    auto *p = entity<TEntidadPrestacion>();
    auto *form = TDEBaseForm::create<TPrestacionForm>();
    form->SetDataEntity(p);
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(column(*form->DEGrid2, 0), (QStringList{"lunes", "miércoles"}));
    EXPECT_EQ(column(*form->DEGrid2, 1), (QStringList{"10:00", "18:30"}));
    EXPECT_EQ(column(*form->DEGrid2, 2), (QStringList{"11:00", "19:30"}));
    shot(*form, "prestaciones-ventana-prestaciones.png");
    // The timetable follows the service.
    ASSERT_TRUE(p->Query->locate("numero", 2));
    QCoreApplication::processEvents();
    EXPECT_EQ(column(*form->DEGrid2, 0), QStringList{"martes"});

    // A double click on the timetable opens the service's schedules window; the services window
    // still shows what it showed, the instructor's name among it.
    ASSERT_TRUE(p->Query->locate("numero", 1));
    QCoreApplication::processEvents();
    auto shownTexts = [form] {
        QStringList texts;
        for (QLineEdit *e : form->ControlPanel->findChildren<QLineEdit *>())
            if (e->isVisible())
                texts << e->objectName() + "=" + e->text();
        return texts;
    };
    const QStringList before = shownTexts();
    ASSERT_TRUE(before.join('|').contains("Pérez, Luis")) << before.join('|').toStdString();
    emit form->DEGrid2->doubleClicked(form->DEGrid2->model()->index(0, 0));
    QCoreApplication::processEvents();
    EXPECT_EQ(shownTexts(), before);
    shot(*form, "prestaciones-ventana-prestaciones-con-horarios-abiertos.png");
    THorariosForm *horarios = nullptr;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *f = qobject_cast<THorariosForm *>(w); f && f->isVisible())
            horarios = f;
    ASSERT_NE(horarios, nullptr);
    ASSERT_NE(horarios->DataEntity(), nullptr);
    EXPECT_EQ(horarios->DataEntity()->Query->fieldByName("prestacion")->asInteger(), 1);
    // Its list shows every column's title whole, "Finalización" among them.
    QStringList cut;
    const QHeaderView *header = horarios->DEGrid1->horizontalHeader();
    for (int c = 0; c < header->count(); ++c) {
        const QString title = horarios->DEGrid1->model()->headerData(c, Qt::Horizontal).toString();
        const int margin =
            2 * header->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header);
        if (!header->isSectionHidden(c) &&
            header->sectionSize(c) < header->fontMetrics().horizontalAdvance(title) + margin)
            cut << title;
    }
    EXPECT_EQ(cut, QStringList());
    EXPECT_TRUE(horarios->grab().save(test::screenshotPath("prestaciones-horarios-titulos.png")));
    broker->releaseEntity(p);
}

TEST_F(PrestacionesWindowsTest, TheSchedulesWindowKeepsAStoredSlotsDay)
{
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *h = hijo<TEntidadHorarioPrestacion>(p);
    auto *form = TDEBaseForm::create<THorariosForm>();
    form->SetDataEntity(h);
    ASSERT_TRUE(h->Query->locate("diasemana", 2));
    QCoreApplication::processEvents();
    TDEDBRadioGroup *dias = form->DERadioGroupFrame1->DBRadioGroup1;
    EXPECT_EQ(dias->value(), "2");
    shot(*form, "prestaciones-ventana-horarios.png");
    // The start and the end show as times, inside their frames.
    for (const auto &[frame, hora] : {std::pair{form->DEDateTimeFrame1, QTime(10, 0)},
                                      std::pair{form->DEDateTimeFrame2, QTime(11, 0)}}) {
        EXPECT_TRUE(frame->rect().contains(frame->DBDTPHora->geometry()))
            << qPrintable(frame->objectName());
        EXPECT_EQ(frame->DBDTPHora->time(), hora) << qPrintable(frame->objectName());
    }
    // Choosing another day on a stored slot writes nothing: the day is part of its key.
    h->Query->edit();
    dias->buttons().value(5)->click();
    QCoreApplication::processEvents();
    EXPECT_EQ(h->Query->fieldByName("diasemana")->asInteger(), 2);
    h->Query->cancel();
    broker->releaseEntity(p);
}

// While a stored slot is edited its day and start (its key) show read-only, and an hour typed
// in the end's box is taken however the box got the focus, and over a selection of all of it.
TEST_F(PrestacionesWindowsTest, EditingAStoredSlotShowsItsKeyReadOnlyAndTakesTypedHours)
{
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *h = hijo<TEntidadHorarioPrestacion>(p);
    auto *form = TDEBaseForm::create<THorariosForm>();
    form->SetDataEntity(h);
    form->resize(700, 500);
    form->show();
    ASSERT_TRUE(h->Query->locate("diasemana", 2));
    QCoreApplication::processEvents();
    TDEDBRadioGroup *dias = form->DERadioGroupFrame1->DBRadioGroup1;
    TDBDateTimePicker *inicio = form->DEDateTimeFrame1->DBDTPHora;
    TDBDateTimePicker *fin = form->DEDateTimeFrame2->DBDTPHora;
    const auto keyShownReadOnly = [&] {
        bool buttons = true;
        for (QRadioButton *b : dias->buttons())
            buttons = buttons && !b->isEnabled();
        return buttons && inicio->isReadOnly();
    };
    struct Case
    {
        const char *how;
        std::function<void()> focus;
        QString typed;
        QTime end;
    } cases[] = {
        {"tab", [&] { fin->setFocus(Qt::TabFocusReason); }, "1245", QTime(12, 45)},
        {"click on the minutes",
         [&] {
             fin->activateWindow();
             QTest::mouseClick(fin->findChild<QLineEdit *>(), Qt::LeftButton, {},
                               QPoint(fin->width() - 30, fin->height() / 2));
         },
         "1315", QTime(13, 15)},
        {"click on the hour",
         [&] {
             fin->activateWindow();
             QTest::mouseClick(fin->findChild<QLineEdit *>(), Qt::LeftButton, {}, QPoint(4, 10));
         },
         "1130", QTime(11, 30)},
        // Typed over the whole time, selected with Ctrl+A: it replaces it, also after Backspace.
        {"tab, then Ctrl+A",
         [&] {
             fin->setFocus(Qt::TabFocusReason);
             QTest::keyClick(fin, Qt::Key_A, Qt::ControlModifier);
         },
         "1405", QTime(14, 5)},
        {"tab, Ctrl+A, then Backspace",
         [&] {
             fin->setFocus(Qt::TabFocusReason);
             QTest::keyClick(fin, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClick(fin, Qt::Key_Backspace);
         },
         "1620", QTime(16, 20)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.how);
        h->Query->edit();
        QCoreApplication::processEvents();
        EXPECT_TRUE(keyShownReadOnly());
        EXPECT_FALSE(fin->isReadOnly());
        c.focus();
        QCoreApplication::processEvents();
        QTest::keyClicks(QApplication::focusWidget(), c.typed);
        questions.clear();
        post(*h->Query);
        EXPECT_EQ(questions, QStringList()) << fin->text().toStdString();
        if (h->Query->state() != data::DatasetState::Browse)
            h->Query->cancel();
        EXPECT_EQ(h->Query->fieldByName("fin")->asDateTime().time(), c.end)
            << fin->text().toStdString();
        EXPECT_EQ(h->Query->fieldByName("diasemana")->asInteger(), 2);
    }
    // A new slot's day and start are its own to choose.
    h->Query->append();
    QCoreApplication::processEvents();
    EXPECT_FALSE(inicio->isReadOnly());
    EXPECT_TRUE(dias->buttons().value(3)->isEnabled());
    shot(*form, "prestaciones-horario-nuevo.png");
    h->Query->cancel();
    QCoreApplication::processEvents();
    h->Query->edit();
    QCoreApplication::processEvents();
    EXPECT_TRUE(keyShownReadOnly());
    shot(*form, "prestaciones-horario-editado.png");
    h->Query->cancel();
    broker->releaseEntity(p);
}

TEST_F(PrestacionesWindowsTest, APersonsEnrolmentsShowTheFeeTheServicesAndTheirTimetable)
{
    auto *p = entity<TEntidadPersona>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *i = ventanaHija<TEntidadInscripcion>(p);
    auto *form = TDEBaseForm::create<TInscripcionForm>();
    form->SetDataEntity(i);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Label1->text(), "Cuota Mensual: $ 150,00");
    EXPECT_FALSE(form->GroupBox1->isHidden());
    EXPECT_EQ(form->DEGrid1->Columns().value(0).FieldName, "NombrePrestacion");
    QStringList servicios = column(*form->DEGrid1, 0);
    servicios.sort();
    EXPECT_EQ(servicios, (QStringList{"Natación", "Yoga", "Yoga"}));
    ASSERT_TRUE(i->Query->locate("prestacion", 1));
    EXPECT_EQ(form->DBMemo1->toPlainText(), "lunes: 10:00 - 11:00\nmiércoles: 18:30 - 19:30\n");
    shot(*form, "prestaciones-ventana-inscripciones-de-una-persona.png");

    // "Solo inscripciones vigentes" leaves out the one that ended.
    TDECheckBoxSearch *vigentes = form->DESearchCheckBoxFrame1->SearchCheckBox;
    vigentes->setChecked(true);
    form->DoFiltrar(vigentes);
    servicios = column(*form->DEGrid1, 0);
    servicios.sort();
    EXPECT_EQ(servicios, (QStringList{"Natación", "Yoga"}));

    // A person enrolled in nothing current pays nothing.
    ASSERT_TRUE(p->Query->locate("numero", 7));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Label1->text(), "Cuota Mensual: $ 0,00");

    // The fee follows the decimal separator the program is set to.
    const data::FormatValues formats = data::formatSettings().values();
    data::formatSettings().modify([](data::FormatValues &v) { v.decimalSeparator = u'.'; });
    ASSERT_TRUE(p->Query->locate("numero", 1));
    QCoreApplication::processEvents();
    EXPECT_EQ(form->Label1->text(), "Cuota Mensual: $ 150.00");
    data::formatSettings().setValues(formats);
    broker->releaseEntity(p);
}

// Del in the end date of an enrolment that ended is refused as an end before the start: the
// enrolment keeps its end.
TEST_F(PrestacionesWindowsTest, AnEndDateClearedInTheWindowIsRefused)
{
    auto *p = entity<TEntidadPersona>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *i = ventanaHija<TEntidadInscripcion>(p);
    auto *form = qobject_cast<TInscripcionForm *>(FormBroker()->getForm("Inscripcion", etMain));
    ASSERT_NE(form, nullptr);
    form->SetDataEntity(i);
    form->show();
    QCoreApplication::processEvents();
    // The Yoga that ends in 20 days.
    const auto endsIn20Days = [i] {
        const data::Field *hasta = i->Query->fieldByName("hasta");
        return !hasta->isNull() && db::wallClockOf(hasta->value()) == db::wallClock(hoy(20));
    };
    for (i->Query->first(); !i->Query->eof() && !endsIn20Days();)
        i->Query->next();
    ASSERT_TRUE(endsIn20Days());
    const QVariant hasta = i->Query->fieldByName("hasta")->value();
    i->Query->edit();
    TDBDateTimePicker *fin = form->DEDateTimeFrame2->DBDTPFecha;
    fin->setFocus();
    QCoreApplication::processEvents();
    questions.clear();
    QTest::keyClick(fin, Qt::Key_Delete);
    EXPECT_EQ(questions, QStringList{"La fecha de fin de vigencia de la inscripción, debe ser "
                                     "mayor a la fecha de inscripción"});
    EXPECT_EQ(i->Query->fieldByName("hasta")->value(), hasta);
    EXPECT_EQ(fin->shownText(), hoy(20).toString("dd/MM/yyyy"));
    i->Query->post();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM Inscripcion WHERE persona = 1 AND prestacion = 2 AND "
                     "hasta IS NULL")
                  .toInt(),
              0);
    broker->releaseEntity(p);
}

// The bar over a person's timetable box drags the box taller, as far as the fields above can
// give room, and shorter again down to what it needs; it goes with the box.
TEST_F(PrestacionesWindowsTest, TheTimetableBoxOfAPersonsEnrolmentsIsDraggedTallerAndShorter)
{
    auto *p = entity<TEntidadPersona>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *i = ventanaHija<TEntidadInscripcion>(p);
    auto *form = qobject_cast<TInscripcionForm *>(FormBroker()->getForm("Inscripcion", etMain));
    ASSERT_NE(form, nullptr);
    form->SetDataEntity(i);
    form->resize(900, 900);
    form->show();
    QCoreApplication::processEvents();
    QWidget *bar = form->findChild<QWidget *>("Splitter1");
    ASSERT_NE(bar, nullptr);
    ASSERT_TRUE(bar->isVisible());
    QGroupBox *box = form->GroupBox1;
    // Right over the box, across the panel.
    EXPECT_LT(bar->geometry().bottom(), box->y());
    EXPECT_LE(box->y() - bar->geometry().bottom(), 10);
    EXPECT_EQ(bar->width(), box->width());
    EXPECT_GT(bar->height(), 0);
    const auto drag = [&](int Dy) {
        const QPoint at = bar->rect().center();
        // One move: the bar follows the box's edge, so a later point would be counted from there.
        QTest::mousePress(bar, Qt::LeftButton, {}, at);
        QTest::mouseMove(bar, at + QPoint(0, Dy));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, at);
        QCoreApplication::processEvents();
    };
    const int before = box->height();
    const QRect panel = form->ControlPanel->rect();
    drag(-150);
    EXPECT_EQ(box->height(), before + 150);
    EXPECT_TRUE(panel.contains(box->geometry())) << "the panel scrolls instead";
    EXPECT_TRUE(
        form->grab().save(test::screenshotPath("prestaciones-inscripciones-horarios-alto.png")));
    // Up to the room the fields above can give, never beyond: the panel does not scroll for it.
    drag(-2000);
    EXPECT_GT(box->height(), before + 150);
    EXPECT_LE(form->ControlPanel->height(), form->ControlBox->viewport()->height());
    // Down again, to what the box needs to show its title and its text.
    drag(3000);
    EXPECT_EQ(box->height(), box->minimumSizeHint().height());
    EXPECT_LT(box->height(), before);
    EXPECT_TRUE(form->DBMemo1->isVisible());
    EXPECT_TRUE(
        form->grab().save(test::screenshotPath("prestaciones-inscripciones-horarios-bajo.png")));

    // The enrolments of a service show no timetable box, nor its bar.
    auto *s = entity<TEntidadPrestacion>();
    s->Open();
    ASSERT_TRUE(s->Query->locate("numero", 1));
    auto *deServicio =
        qobject_cast<TInscripcionForm *>(FormBroker()->getForm("Inscripcion", etMain));
    ASSERT_NE(deServicio, nullptr);
    deServicio->SetDataEntity(ventanaHija<TEntidadInscripcion>(s));
    deServicio->show();
    QCoreApplication::processEvents();
    EXPECT_FALSE(deServicio->GroupBox1->isVisible());
    EXPECT_FALSE(deServicio->findChild<QWidget *>("Splitter1")->isVisible());
    broker->releaseEntity(s);
    broker->releaseEntity(p);
}

TEST_F(PrestacionesWindowsTest, AServicesEnrolmentsShowWhoIsEnrolledAndEachOnesFee)
{
    auto *p = entity<TEntidadPrestacion>();
    p->Open();
    ASSERT_TRUE(p->Query->locate("numero", 1));
    auto *i = ventanaHija<TEntidadInscripcion>(p);
    auto *form = TDEBaseForm::create<TInscripcionForm>();
    form->SetDataEntity(i);
    form->show();
    QCoreApplication::processEvents();
    EXPECT_TRUE(form->GroupBox1->isHidden());
    EXPECT_EQ(form->DEGrid1->Columns().value(0).FieldName, "NombrePersona");
    struct Case
    {
        int persona;
        QString nombre, cuota;
    };
    for (const Case &c : {Case{1, "García, Ana", "Cuota Mensual: $ 150,00"},
                          Case{2, "López, Juan", "Cuota Mensual: $ 100,00"}}) {
        ASSERT_TRUE(i->Query->locate("persona", c.persona));
        QCoreApplication::processEvents();
        EXPECT_EQ(form->Label1->text(), c.cuota) << c.persona;
        EXPECT_TRUE(column(*form->DEGrid1, 0).contains(c.nombre)) << c.persona;
    }
    shot(*form, "prestaciones-ventana-inscripciones-de-una-prestacion.png");
    broker->releaseEntity(p);
}
