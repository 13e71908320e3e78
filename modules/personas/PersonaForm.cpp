/*
 * Builds the persons window in code: an edit frame per plain field, a rich text frame for the
 * notes, three search boxes and the grid's columns. The age label starts hidden in the control
 * panel. SetDataEntity gives it its data source, and SetUpDBControls moves it into the birth
 * date's frame and shows it. From then on an event filter on that frame's editor calls placeAge
 * again when the editor moves or changes size.
 */
#include "modules/personas/PersonaForm.h"

#include "entity/DEGrid.h"
#include "frames/DEDBRichEditFrame.h"
#include "frames/DEFrame.h"
#include "frames/DEFrames.h"
#include "platform/ui/DataControls.h"
#include "visual/search/DESearchEdit.h"
#include "visual/search/DESearchFrames.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

TPersonaForm::TPersonaForm(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("PersonaForm"));
    setWindowTitle(QStringLiteral("Personas"));
    // The persons module's own help, at the persons topic.
    setHelpFile(QStringLiteral("personas"));
    setHelpContext(130);
    // The cast is unchecked, so ControlPanel must carry a QVBoxLayout. Frames go in from index 0,
    // ahead of whatever the layout already holds: the seven fields take 0 to 6 and the notes 7.
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    int at = 0;
    for (const char *name :
         {"DNI", "APELLIDO", "NOMBRE", "nacimiento", "DOMICILIO", "TELEFONO", "correo"}) {
        auto *frame = new TDEDBEditFrame(ControlPanel);
        frame->setObjectName(QStringLiteral("Frame") + QLatin1String(name));
        frame->SetDataField(0, QLatin1String(name));
        layout->insertWidget(at++, frame);
    }
    auto *notas = new TDEDBRichEditFrame(ControlPanel);
    notas->setObjectName(QStringLiteral("FrameNOTAS"));
    notas->SetDataField(0, QStringLiteral("NOTAS"));
    layout->insertWidget(at++, notas);

    DBText1 = new tolvana::ui::DataLabel(ControlPanel);
    DBText1->setObjectName(QStringLiteral("DBText1"));
    DBText1->setFieldName(QStringLiteral("Edad"));
    DBText1->hide();

    auto *searchLayout = BuscadoresPanel->layout();
    // A widget holds one layout at a time, so an existing one is reused.
    if (!searchLayout)
        searchLayout = new QHBoxLayout(BuscadoresPanel);
    const std::pair<const char *, const char *> searches[] = {
        {"DNI", "DNI"}, {"Nombre", "NombreCompleto"}, {"Teléfono", "Telefono"}};
    for (const auto &[label, field] : searches) {
        auto *frame = new TDESearchEditFrame(BuscadoresPanel);
        // The label needs fromUtf8: read as Latin-1, the two bytes of the "é" in "Teléfono" would
        // show as two characters.
        frame->SearchLabel->setText(QString::fromUtf8(label));
        frame->SearchEdit->SetDataField(QLatin1String(field));
        frame->SearchEdit->setSearchCriteria(QStringLiteral("="));
        searchLayout->addWidget(frame);
        Buscadores << frame;
    }
    DEGrid1->setColumns({{QStringLiteral("DNI"), QString()},
                         {QStringLiteral("NombreCompleto"), QStringLiteral("Nombre")}});
}

TPersonaForm::~TPersonaForm()
{
    // Called here because once the base destructor runs, virtual calls no longer reach this
    // class's overrides.
    dispose();
}

void TPersonaForm::SetDataEntity(TDataEntity *Entity)
{
    TDEBaseForm::SetDataEntity(Entity);
    DBText1->setDataSource(DataEntity() ? DataEntity()->Source : nullptr);
}

void TPersonaForm::SetUpDBControls()
{
    TDEBaseForm::SetUpDBControls();
    // Stays hidden unless a frame bound to the birth date turns up below.
    DBText1->hide();
    for (const QPointer<QWidget> &control : DBControls()) {
        auto *frame = qobject_cast<TDEFrame *>(control.data());
        if (!frame ||
            frame->getDataField(0).compare(QLatin1String("nacimiento"), Qt::CaseInsensitive) != 0)
            continue;
        // Beside the date, inside its frame: the frame's second child is its editor.
        const QList<QWidget *> children =
            frame->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // A repeated set-up must not leave the filter on the former editor. The QPointer is
        // already null if that editor was destroyed.
        if (FAgeEditor)
            FAgeEditor->removeEventFilter(this);
        // With fewer than two children value(1) is null: no filter is installed and placeAge
        // returns at once.
        FAgeEditor = children.value(1);
        DBText1->setParent(frame);
        if (FAgeEditor)
            FAgeEditor->installEventFilter(this);
        placeAge();
        // Changing a widget's parent hides it, so it has to be shown again.
        DBText1->show();
        DBText1->raise();
        break;
    }
}

void TPersonaForm::placeAge()
{
    QWidget *frame = DBText1->parentWidget();
    QWidget *editor = FAgeEditor;
    if (!editor || !frame || editor->parentWidget() != frame)
        return;
    // The whole date: the editor's widest (its limit, once it knows its field), at least 84
    // pixels from its left edge as the window was drawn.
    const int date =
        editor->maximumWidth() < QWIDGETSIZE_MAX ? editor->maximumWidth() : editor->width();
    // With a limit of 100 the age starts 106 pixels from the editor's left edge; with 70 it would
    // be 76, so 84 wins.
    const int x = editor->x() + qMax(84, date + 6);
    const int width = DBText1->fontMetrics().horizontalAdvance(QStringLiteral("100 Años")) + 4;
    DBText1->setGeometry(x, editor->y(), width, editor->height());
    const int needed = x + width + 4;
    // The minimum only grows. A resize this sets off may come back through eventFilter, but then
    // the width already suffices and nothing more is asked for.
    if (frame->minimumWidth() < needed) {
        frame->setMinimumWidth(needed);
        frame->updateGeometry();
    }
}

bool TPersonaForm::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == FAgeEditor && (event->type() == QEvent::Resize || event->type() == QEvent::Move))
        placeAge();
    return TDEBaseForm::eventFilter(watched, event);
}
