/*
 * Builds the enrolments window and the draggable bar over its timetable box. Binding an entity
 * first undoes the previous binding, then fits the grid and the box to the entity's visible
 * fields, and last chains the window into the dataset's handlers and signals. Those events lead to
 * showCuota, which asks montoCuota for the fee of the current row's person. The chained handlers
 * capture the window, so unhook has to run before another binding and before destruction.
 */
#include "modules/prestaciones/InscripcionForm.h"

#include "entity/DEGrid.h"
#include "frames/DEFrames.h"
#include "modules/prestaciones/EntidadInscripcion.h"
#include "platform/data/DataSource.h"
#include "platform/sys/LogHook.h"
#include "platform/ui/DataControls.h"
#include "visual/search/DECheckBoxSearch.h"
#include "visual/search/DESearchFrames.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QVBoxLayout>

using namespace tolvana;

namespace {

TDEDateTimeFrame *dateFrame(QWidget *Parent, const char *Name, const char *Field)
{
    auto *frame = new TDEDateTimeFrame(Parent);
    frame->setObjectName(QLatin1String(Name));
    frame->SetDataField(0, QLatin1String(Field));
    frame->DBDTPHora->hide();
    return frame;
}

} // namespace

TSplitterBar::TSplitterBar(QWidget *Below, QWidget *parent) : QWidget(parent), FBelow(Below)
{
    setCursor(Qt::SizeVerCursor);
    setFocusPolicy(Qt::NoFocus);
    // The fixed vertical policy holds the bar at the height sizeHint gives, so spare room in the
    // panel goes to other widgets.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
}

QSize TSplitterBar::sizeHint() const
{
    // A style with a thinner splitter still gets 5 pixels to grab: 3 becomes 5, while 8 stays 8.
    return QSize(0, qMax(5, style()->pixelMetric(QStyle::PM_SplitterWidth, nullptr, this)));
}

void TSplitterBar::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    QStyleOption option;
    option.initFrom(this);
    // A bar across the panel: no horizontal flag, as a vertical splitter's handle.
    option.state &= ~QStyle::State_Horizontal;
    style()->drawControl(QStyle::CE_Splitter, &option, &painter, this);
}

void TSplitterBar::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton || !FBelow) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Global coordinates are needed because the bar itself moves as the box is resized, which
    // would shift positions measured from the bar.
    FPressedAt = qRound(event->globalPosition().y());
    FStartHeight = FBelow->height();
    // What the panel can spare: its height beyond what its controls need at least. Beyond
    // that, the panel would only scroll.
    int spare = 0;
    if (QWidget *panel = parentWidget(); panel && panel->layout()) {
        // Pinning the box at its present height makes the layout's minimum count it in full, and
        // activate recomputes that minimum before it is read. With a panel of 600 and a minimum of
        // 520, 80 is spare, so a box of 150 may grow to 230.
        FBelow->setFixedHeight(FStartHeight);
        panel->layout()->activate();
        spare = qMax(0, panel->height() - panel->layout()->minimumSize().height());
    }
    FMaxHeight = FStartHeight + spare;
    event->accept();
}

void TSplitterBar::mouseMoveEvent(QMouseEvent *event)
{
    if (!(event->buttons() & Qt::LeftButton) || !FBelow) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // Dragged up, the widget below grows; down, it shrinks to what it needs to show itself.
    const int least = qMin(FBelow->minimumSizeHint().height(), FStartHeight);
    // Pressed at 400 with a box of 150, a move to 370 asks for 180; a move to 300 asks for 250 and
    // is held to a maximum of 230. The lower limit never exceeds the starting height, so a box
    // already shorter than its hint does not jump when the drag begins.
    const int wanted = FStartHeight - (qRound(event->globalPosition().y()) - FPressedAt);
    FBelow->setFixedHeight(qBound(least, wanted, qMax(least, FMaxHeight)));
    event->accept();
}

TInscripcionForm::TInscripcionForm(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("InscripcionForm"));
    setWindowTitle(QStringLiteral("Inscripciones"));
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());

    Label1 = new QLabel(QStringLiteral("Cuota mensual:"), ControlPanel);
    Label1->setObjectName(QStringLiteral("Label1"));
    QFont bold = Label1->font();
    bold.setBold(true);
    Label1->setFont(bold);
    Label1->setProperty("Tag", -1);
    int at = 0;
    layout->insertWidget(at++, Label1);
    DEDateTimeFrame1 = dateFrame(ControlPanel, "DEDateTimeFrame1", "desde");
    DEDateTimeFrame2 = dateFrame(ControlPanel, "DEDateTimeFrame2", "hasta");
    layout->insertWidget(at++, DEDateTimeFrame1);
    layout->insertWidget(at++, DEDateTimeFrame2);

    GroupBox1 = new QGroupBox(QStringLiteral("Horarios"), ControlPanel);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setProperty("Tag", 10000);
    // Right above the box, whatever fields the window adds over it.
    Splitter1 = new TSplitterBar(GroupBox1, ControlPanel);
    Splitter1->setObjectName(QStringLiteral("Splitter1"));
    Splitter1->setProperty("Tag", 9999);
    auto *box = new QVBoxLayout(GroupBox1);
    DBMemo1 = new ui::DataMemo(GroupBox1);
    DBMemo1->setObjectName(QStringLiteral("DBMemo1"));
    DBMemo1->setFieldName(QStringLiteral("Horarios"));
    DBMemo1->setReadOnly(true);
    box->addWidget(DBMemo1);
    layout->addWidget(Splitter1);
    layout->addWidget(GroupBox1);

    auto *filters = FiltrosPanel->layout();
    // A layout already on the panel is reused, since a widget can have only one.
    if (!filters)
        filters = new QHBoxLayout(FiltrosPanel);
    DESearchCheckBoxFrame1 = new TDESearchCheckBoxFrame(FiltrosPanel);
    DESearchCheckBoxFrame1->setObjectName(QStringLiteral("DESearchCheckBoxFrame1"));
    TDECheckBoxSearch *vigentes = DESearchCheckBoxFrame1->SearchCheckBox;
    vigentes->setText(QStringLiteral("Solo inscripciones vigentes"));
    // The field, the criterion and the value belong together: the entity's DoFilter looks for this
    // combination and turns it into the current-enrolment condition, which keeps rows without an
    // end date.
    vigentes->SetDataField(QStringLiteral("hasta"));
    vigentes->setSearchCriteria(QStringLiteral(">"));
    vigentes->setTrueValue(QStringLiteral("CURRENT_DATE"));
    filters->addWidget(DESearchCheckBoxFrame1);

    // These columns suit a person's enrolments; SetDataEntity sets them again for the entity it
    // receives.
    DEGrid1->setColumns({{QStringLiteral("NombrePrestacion"), QStringLiteral(" "), 120},
                         {QStringLiteral("precio"), QStringLiteral("Precio")}});
}

TInscripcionForm::~TInscripcionForm()
{
    // The dataset gets its earlier handlers back before anything is torn down, so it cannot call
    // into a window that is going away.
    unhook();
    dispose();
}

void TInscripcionForm::unhook()
{
    // FScrolled turns null by itself if the dataset is destroyed first, and then there is nothing
    // to restore. The slots are restored before the saved handlers are emptied below. Calling this
    // twice, or before any binding, is harmless.
    if (FScrolled) {
        FScrolled->afterScroll = FPrevScroll;
        FScrolled->afterPost = FPrevPost;
        FScrolled->afterDelete = FPrevDelete;
    }
    for (const QMetaObject::Connection &c : std::as_const(FFollow))
        disconnect(c);
    FFollow.clear();
    FScrolled = nullptr;
    FPrevScroll = FPrevPost = FPrevDelete = nullptr;
}

// A null entity just unbinds: the memo loses its source and the fee shows as zero.
void TInscripcionForm::SetDataEntity(TDataEntity *Entity)
{
    unhook();
    if (Entity) {
        data::Field *persona = Entity->Query->findField("persona");
        // A visible persona field means the rows differ by person, as in a service's enrolments,
        // so the first column names the person; otherwise it names the service.
        const bool dePrestacion = persona && persona->isVisible();
        DEGrid1->setColumns(
            {{dePrestacion ? QStringLiteral("NombrePersona") : QStringLiteral("NombrePrestacion"),
              QStringLiteral(" "), 120},
             {QStringLiteral("precio"), QStringLiteral("Precio")}});
        data::Field *horarios = Entity->Query->findField("Horarios");
        GroupBox1->setVisible(horarios && horarios->isVisible());
        // isHidden reports the box's own setting, whereas isVisible would be false for as long as
        // the window itself is not shown, and the bar would vanish with it.
        Splitter1->setVisible(!GroupBox1->isHidden());
    }
    TDEBaseForm::SetDataEntity(Entity);
    DBMemo1->setDataSource(Entity ? Entity->Source : nullptr);
    if (Entity && Entity->Source->dataset()) {
        data::Dataset *ds = FScrolled = Entity->Source->dataset();
        // The fee is the stored one: it follows every move to another row, every change once it
        // is stored (a new enrolment, an end date, a delete) and every time the rows are read
        // again (the opening, a refresh after another window's change, a restore), whenever the
        // window is bound.
        auto chain = [this](data::Dataset::Handler &Prev, data::Dataset::Handler &Slot) {
            // Prev refers to a member, not to a local, so the new handler finds the saved one each
            // time it runs. The saved handler goes first, and the fee is read after it.
            Prev = Slot;
            Slot = [this, &Prev](data::Dataset &D) {
                if (Prev)
                    Prev(D);
                showCuota();
            };
        };
        chain(FPrevScroll, ds->afterScroll);
        chain(FPrevPost, ds->afterPost);
        chain(FPrevDelete, ds->afterDelete);
        for (auto signal : {&data::Dataset::stateChanged, &data::Dataset::reset})
            FFollow << connect(ds, signal, this, [this] { showCuota(); });
    }
    showCuota();
}

void TInscripcionForm::showCuota()
{
    // The fee stays at zero without an entity, an open dataset, a persona field or a database.
    personas::Cents cuota = 0;
    TDataEntity *entity = DataEntity();
    data::Dataset *ds = entity ? entity->Source->dataset() : nullptr;
    data::Field *persona = ds && ds->isActive() ? ds->findField("persona") : nullptr;
    if (persona && entity->Query->hasDatabase()) {
        try {
            cuota = prestaciones::montoCuota(*entity->Query->database(),
                                             *entity->Query->transaction(), persona->value());
        } catch (const std::exception &e) {
            // A failed query is logged and the label falls back to zero; the exception must not
            // escape, since this runs inside dataset handlers and signals.
            sys::logFailure(objectName(), QString::fromUtf8(e.what()));
        }
    }
    Label1->setText(QStringLiteral("Cuota Mensual: $ ") + personas::centsPicture(cuota));
}
