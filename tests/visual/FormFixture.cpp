/*
 * Prepares the ground for window tests: three small entities, their tables with a few rows, and
 * helpers that act on windows while a modal call is blocking the test. SetUp goes from tables to
 * rows to entity classes to the connection, and last makes the form broker current. TearDown
 * starts with the windows, because they use the broker and the entities. onModalWindows queues
 * steps that a timer hands one by one to the active modal window; pickRow and cancel are actions
 * that suit such a step.
 */
#include "tests/visual/FormFixture.h"

#include "entity/DEGrid.h"
#include "platform/data/Field.h"
#include "platform/ui/Action.h"
#include "platform/ui/ModalRunner.h"
#include "visual/window/DEBaseForm.h"

#include <QApplication>
#include <QTimer>

using namespace tolvana;
using db::FieldType;

TOLVANA_ENTITY_CLASS(TFxPrestacion)
TOLVANA_ENTITY_CLASS(TFxHorario)
TOLVANA_ENTITY_CLASS(TFxInscripcion)

TFxPrestacion::TFxPrestacion(QObject *owner) : TValidatedDataEntity(owner)
{
    Query->setSqlText("SELECT NUMERO, NOMBRE FROM PRESTACION ORDER BY NUMERO");
    Query->setKeyFields("NUMERO");
    Query->addField("NUMERO", FieldType::Integer);
    Query->addField("NOMBRE", FieldType::VarChar, data::FieldKind::Data, 30);
}

void TFxPrestacion::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    // Index 0 sorts by number and other values by name; the field is appended to what the list
    // already holds.
    List << Query->fieldByName(Index == 0 ? "NUMERO" : "NOMBRE");
}

TFxHorario::TFxHorario(QObject *owner) : TValidatedDataEntity(owner)
{
    // The parameter limits the rows to one PRESTACION: for number 1 the rows below give 10 and 11.
    Query->setSqlText("SELECT NUMERO, PRESTACION, DIA FROM HORARIO WHERE PRESTACION = :numero "
                      "ORDER BY NUMERO");
    Query->setKeyFields("NUMERO");
    Query->addField("NUMERO", FieldType::Integer);
    Query->addField("PRESTACION", FieldType::Integer);
    Query->addField("DIA", FieldType::VarChar, data::FieldKind::Data, 20);
}

void TFxHorario::AddSortGroupFields(int Index, QList<data::Field *> &List)
{
    List << Query->fieldByName(Index == 0 ? "NUMERO" : "DIA");
}

TFxInscripcion::TFxInscripcion(QObject *owner) : TValidatedDataEntity(owner)
{
    Query->setSqlText("SELECT NUMERO, PRESTACION, HORARIO FROM INSCRIPCION ORDER BY NUMERO");
    Query->setKeyFields("NUMERO");
    Query->addField("NUMERO", FieldType::Integer);
    Query->addField("PRESTACION", FieldType::Integer);
    Query->addField("HORARIO", FieldType::Integer);
    // The two calculated fields are not in the SELECT. LookupData names them as the places for the
    // descriptions of the codes.
    Query->addField("NOMBREPRESTACION", FieldType::VarChar, data::FieldKind::Calculated, 30);
    Query->addField("DIA", FieldType::VarChar, data::FieldKind::Calculated, 20);
}

void TFxInscripcion::LookupData(int Index, data::Field *&Code, data::Field *&Description,
                                QString &Clase, QString &Key, QString &Name, int &DependsOn)
{
    Code = Query->fieldByName(Index == 0 ? "PRESTACION" : "HORARIO");
    Description = Query->fieldByName(Index == 0 ? "NOMBREPRESTACION" : "DIA");
    Clase = Index == 0 ? "Prestacion" : "Horario";
    Key = "numero";
    Name = Index == 0 ? "nombre" : "dia";
    // Lookup 0 depends on none, hence -1. Lookup 1 depends on lookup 0, because HORARIO is queried
    // for one PRESTACION and needs that code first.
    DependsOn = Index == 0 ? -1 : 0;
}

namespace tolvana::test {

void FormFixture::SetUp()
{
    EntityFixture::SetUp();
    for (const char *sql :
         {"CREATE TABLE PRESTACION (NUMERO INTEGER NOT NULL PRIMARY KEY, NOMBRE VARCHAR(30))",
          "CREATE TABLE HORARIO (NUMERO INTEGER NOT NULL PRIMARY KEY, PRESTACION INTEGER, "
          "DIA VARCHAR(20))",
          "CREATE TABLE INSCRIPCION (NUMERO INTEGER NOT NULL PRIMARY KEY, PRESTACION INTEGER, "
          "HORARIO INTEGER)"})
        exec(sql);
    // The tables are committed before the first insert names them.
    transaction().commitRetaining();
    // An INSCRIPCION points to a HORARIO of its own PRESTACION: 1 with 10, 2 with 20. Rows that
    // broke this would have a code that the dependent lookup cannot find.
    for (const char *sql :
         {"INSERT INTO PRESTACION VALUES (1, 'Natación')",
          "INSERT INTO PRESTACION VALUES (2, 'Yoga')",
          "INSERT INTO HORARIO VALUES (10, 1, 'Lunes')",
          "INSERT INTO HORARIO VALUES (11, 1, 'Martes')",
          "INSERT INTO HORARIO VALUES (20, 2, 'Miércoles')",
          "INSERT INTO INSCRIPCION VALUES (1, 1, 10)", "INSERT INTO INSCRIPCION VALUES (2, 2, 20)"})
        exec(sql);
    transaction().commitRetaining();
    for (const TDataEntityClass *c :
         {&TFxPrestacion::classRef(), &TFxHorario::classRef(), &TFxInscripcion::classRef()})
        broker->addClass(*c);
    connectBroker();
    SetFormBroker(&forms);
}

void FormFixture::TearDown()
{
    // The windows are gathered before the first is deleted. Deleting one can take its child
    // windows with it; the guarded pointer then turns null, and deleting null does nothing.
    QList<QPointer<QWidget>> windows;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->inherits("TDEBaseForm"))
            windows << w;
    for (const QPointer<QWidget> &w : windows)
        delete w.data();
    FWatch.reset();
    FSteps.clear();
    // Withdrawn only after the windows are gone, and before the fixture's own broker is destroyed.
    SetFormBroker(nullptr);
    EntityFixture::TearDown();
}

void FormFixture::onModalWindows(QList<std::function<void(TDEBaseForm *)>> Steps)
{
    // A second call replaces the steps that have not run yet.
    FSteps = std::move(Steps);
    if (!FWatch) {
        FWatch = std::make_unique<QTimer>();
        // The test is stuck inside the modal call, but that call runs an event loop, so a short
        // timer still fires there. Steps must therefore be queued before the window is opened.
        FWatch->setInterval(10);
        QObject::connect(FWatch.get(), &QTimer::timeout, FWatch.get(), [this] {
            auto *modal = qobject_cast<TDEBaseForm *>(QApplication::activeModalWidget());
            // Until an entity window is modal and visible, a tick does nothing and the next one
            // looks again, so a step never meets a half-opened window.
            if (FSteps.isEmpty() || !modal || !modal->isVisible() || !ui::isShownModal(modal))
                return;
            // Taken off the list before it runs, so a step runs once and may itself queue a new
            // list.
            const auto step = FSteps.takeFirst();
            step(modal);
        });
    }
    FWatch->start();
}

void FormFixture::pickRow(TDEBaseForm *Form, const char *KeyField, int Key)
{
    Form->DataEntity()->Query->locate(KeyField, Key);
    // update has to follow locate, so that the action judges the row just chosen before it is
    // executed.
    Form->ASeleccionar->update();
    Form->ASeleccionar->execute();
}

void FormFixture::cancel(TDEBaseForm *Form)
{
    ui::setModalResult(Form, ui::ModalResult::Cancel);
}

} // namespace tolvana::test
