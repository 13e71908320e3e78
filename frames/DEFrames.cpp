#include "frames/DEFrames.h"

#include "platform/data/Field.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace tolvana;

namespace {

// The field a control shows; while its dataset is closed, the one of that name in the source's
// dataset, so the caption can still be read from it.
template <typename Control>
data::Field *controlField(const Control *control, int Index)
{
    if (Index != 0)
        return nullptr;
    if (data::Field *f = control->field())
        return f;
    data::Dataset *dataset = control->dataSource() ? control->dataSource()->dataset() : nullptr;
    return dataset ? dataset->findField(control->fieldName()) : nullptr;
}

template <typename Control>
void bindField(Control *control, int Index, const QString &Name)
{
    if (Index == 0)
        control->setFieldName(Name);
}

template <typename Control>
QString fieldNameOf(const Control *control, int Index)
{
    return Index == 0 ? control->fieldName() : QString();
}

bool isEscape(const QKeyEvent *Key)
{
    return ui::isPlainKey(Key, Qt::Key_Escape);
}

} // namespace

// ---- TDEDBEditFrame

TDEDBEditFrame::TDEDBEditFrame(QWidget *parent)
    : TDEFrame(parent), DBEdit1(new ui::DataEdit(this))
{
    SetDesignHeight(27);
    DBEdit1->setGeometry(66, 4, 143, 21);
    WatchKeys(DBEdit1);
    FrameResize();
}

void TDEDBEditFrame::SetEntity(TDataEntity *Entity)
{
    TDEFrame::SetEntity(Entity);
    if (const data::Field *f = getField(0)) {
        // Overhang has no meaning for the fonts of this platform: it is 0.
        const int w0 = QFontMetrics(DBEdit1->font()).horizontalAdvance(QLatin1Char('0'));
        FMaxEditWidth = f->displayWidth() * w0 + 4;
        DBEdit1->setMaximumWidth(FMaxEditWidth);
    }
    FrameResize();
}

void TDEDBEditFrame::FrameResize()
{
    int w = width() - 66;
    if (FMaxEditWidth > 0 && FMaxEditWidth < w)
        w = FMaxEditWidth;
    DBEdit1->setGeometry(66, 4, qMax(w, 0), 21);
}

void TDEDBEditFrame::TabStopRule()
{
    if (const data::Field *f = DBEdit1->field())
        DBEdit1->setFocusPolicy(f->isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
}

void TDEDBEditFrame::SetDataSource(data::DataSource *Source)
{
    DBEdit1->setDataSource(Source);
    TabStopRule();
}

void TDEDBEditFrame::SetDataField(int Index, const QString &Name)
{
    bindField(DBEdit1, Index, Name);
    TabStopRule();
}

data::Field *TDEDBEditFrame::getField(int Index) const { return controlField(DBEdit1, Index); }
QString TDEDBEditFrame::getDataField(int Index) const { return fieldNameOf(DBEdit1, Index); }
ui::Colour TDEDBEditFrame::getFieldColor() const { return ui::fieldColour(DBEdit1); }
void TDEDBEditFrame::setFieldColor(ui::Colour Value) { ui::setFieldColour(DBEdit1, Value); }

bool TDEDBEditFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    // A change typed and not yet written: Esc is the edit's, to put the field's value back.
    if (isEscape(Key) && DBEdit1->dataLink()->isModified())
        return false;
    return TDEFrame::ControlKeyDown(Control, Key);
}

// ---- TDEDBMemoFrame

TDEDBMemoFrame::TDEDBMemoFrame(QWidget *parent)
    : TDEFrame(parent), DBMemo1(new ui::DataMemo(this))
{
    SetLabelPlace(LabelPlace::Top);
    WatchKeys(DBMemo1);
    FrameResize();
}

void TDEDBMemoFrame::FrameResize()
{
    DBMemo1->setGeometry(0, 22, width(), qMax(height() - 22, 0));
}

void TDEDBMemoFrame::SetDataSource(data::DataSource *Source) { DBMemo1->setDataSource(Source); }
void TDEDBMemoFrame::SetDataField(int Index, const QString &Name) { bindField(DBMemo1, Index, Name); }
data::Field *TDEDBMemoFrame::getField(int Index) const { return controlField(DBMemo1, Index); }
QString TDEDBMemoFrame::getDataField(int Index) const { return fieldNameOf(DBMemo1, Index); }
ui::Colour TDEDBMemoFrame::getFieldColor() const { return ui::fieldColour(DBMemo1); }
void TDEDBMemoFrame::setFieldColor(ui::Colour Value) { ui::setFieldColour(DBMemo1, Value); }

bool TDEDBMemoFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    if (isEscape(Key) && DBMemo1->dataLink()->isModified())
        return false;
    return TDEFrame::ControlKeyDown(Control, Key);
}

// ---- TDECheckBoxFrame

TDECheckBoxFrame::TDECheckBoxFrame(QWidget *parent)
    : TDEFrame(parent), DBCheckBox1(new TDEDBCheckBox(this))
{
    SetDesignHeight(34);
    DBCheckBox1->setGeometry(72, 8, 97, 17);
    WatchKeys(DBCheckBox1);
    FrameResize();
}

void TDECheckBoxFrame::FrameResize()
{
    DBCheckBox1->move(DBCheckBox1->x(), (height() - DBCheckBox1->height()) / 2);
}

void TDECheckBoxFrame::SetDataSource(data::DataSource *Source) { DBCheckBox1->setDataSource(Source); }
void TDECheckBoxFrame::SetDataField(int Index, const QString &Name) { bindField(DBCheckBox1, Index, Name); }
data::Field *TDECheckBoxFrame::getField(int Index) const { return controlField(DBCheckBox1, Index); }
QString TDECheckBoxFrame::getDataField(int Index) const { return fieldNameOf(DBCheckBox1, Index); }
ui::Colour TDECheckBoxFrame::getFieldColor() const { return ui::fieldColour(DBCheckBox1); }
void TDECheckBoxFrame::setFieldColor(ui::Colour Value) { ui::setFieldColour(DBCheckBox1, Value); }

bool TDECheckBoxFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    if (isEscape(Key) && DBCheckBox1->Modified())
        return false;
    return TDEFrame::ControlKeyDown(Control, Key);
}

// ---- TDERadioGroupFrame

TDERadioGroupFrame::TDERadioGroupFrame(QWidget *parent)
    : TDEFrame(parent), DBRadioGroup1(new TDEDBRadioGroup(this))
{
    connect(DBRadioGroup1, &ui::DataRadioGroup::buttonsChanged, this, &TDERadioGroupFrame::SetUpItems);
    SetUpItems();
    FrameResize();
}

void TDERadioGroupFrame::SetUpItems()
{
    for (QRadioButton *b : DBRadioGroup1->buttons())
        WatchKeys(b);
}

void TDERadioGroupFrame::FrameResize()
{
    DBRadioGroup1->setGeometry(60, 0, qMax(width() - 60, 0), height());
}

void TDERadioGroupFrame::SetDataSource(data::DataSource *Source) { DBRadioGroup1->setDataSource(Source); }
void TDERadioGroupFrame::SetDataField(int Index, const QString &Name) { bindField(DBRadioGroup1, Index, Name); }
data::Field *TDERadioGroupFrame::getField(int Index) const { return controlField(DBRadioGroup1, Index); }
QString TDERadioGroupFrame::getDataField(int Index) const { return fieldNameOf(DBRadioGroup1, Index); }
ui::Colour TDERadioGroupFrame::getFieldColor() const { return ui::fieldColour(DBRadioGroup1); }
void TDERadioGroupFrame::setFieldColor(ui::Colour Value) { ui::setFieldColour(DBRadioGroup1, Value); }

bool TDERadioGroupFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    if (isEscape(Key) && (DBRadioGroup1->Modified() || DBRadioGroup1->dataLink()->isModified()))
        return false;
    return TDEFrame::ControlKeyDown(Control, Key);
}

// ---- TDEComboBoxFrame

TDEComboBoxFrame::TDEComboBoxFrame(QWidget *parent)
    : TDEFrame(parent), DBComboBox1(new ui::DataComboBox(this))
{
    SetDesignHeight(34);
    DBComboBox1->setGeometry(66, 7, 145, 21);
    WatchKeys(DBComboBox1);
    FrameResize();
}

void TDEComboBoxFrame::FrameResize()
{
    DBComboBox1->move(DBComboBox1->x(), (height() - DBComboBox1->height()) / 2);
}

void TDEComboBoxFrame::SetDataSource(data::DataSource *Source) { DBComboBox1->setDataSource(Source); }
void TDEComboBoxFrame::SetDataField(int Index, const QString &Name) { bindField(DBComboBox1, Index, Name); }
data::Field *TDEComboBoxFrame::getField(int Index) const { return controlField(DBComboBox1, Index); }
QString TDEComboBoxFrame::getDataField(int Index) const { return fieldNameOf(DBComboBox1, Index); }
ui::Colour TDEComboBoxFrame::getFieldColor() const { return ui::fieldColour(DBComboBox1); }
void TDEComboBoxFrame::setFieldColor(ui::Colour Value) { ui::setFieldColour(DBComboBox1, Value); }

bool TDEComboBoxFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    // Esc is the combo's while it has a change to undo; otherwise the owner's, as in every frame.
    if (isEscape(Key) && DBComboBox1->dataLink()->isModified())
        return false;
    return TDEFrame::ControlKeyDown(Control, Key);
}

// ---- TDEDateTimeFrame

TDEDateTimeFrame::TDEDateTimeFrame(QWidget *parent)
    : TDEFrame(parent),
      DBDTPFecha(new TDBDateTimePicker(this, TDBDateTimePicker::Kind::Date)),
      DBDTPHora(new TDBDateTimePicker(this, TDBDateTimePicker::Kind::Time))
{
    SetDesignHeight(35);
    DBDTPFecha->setGeometry(72, 6, 106, 21);
    DBDTPHora->setGeometry(184, 6, 97, 21);
    for (TDBDateTimePicker *p : {DBDTPFecha, DBDTPHora}) {
        p->SetEmptyFormat(QStringLiteral("  /  /    "));
        WatchKeys(p);
    }
    SetDateFormat(QStringLiteral("dd/MM/yyyy"));
    SetTimeFormat(QStringLiteral("H:mm"));
}

void TDEDateTimeFrame::SetDataSource(data::DataSource *Source)
{
    DBDTPFecha->SetDataSource(Source);
    DBDTPHora->SetDataSource(Source);
}

void TDEDateTimeFrame::SetDataField(int Index, const QString &Name)
{
    if (Index != 0)
        return;
    DBDTPFecha->SetDataField(Name);
    DBDTPHora->SetDataField(Name);
}

data::Field *TDEDateTimeFrame::getField(int Index) const
{
    return Index == 0 ? FindByName(DBDTPFecha->DataSource(), DBDTPFecha->DataField()) : nullptr;
}

QString TDEDateTimeFrame::getDataField(int Index) const
{
    return Index == 0 ? DBDTPFecha->DataField() : QString();
}

ui::Colour TDEDateTimeFrame::getFieldColor() const { return ui::fieldColour(DBDTPFecha); }

void TDEDateTimeFrame::setFieldColor(ui::Colour Value)
{
    ui::setFieldColour(DBDTPFecha, Value);
    ui::setFieldColour(DBDTPHora, Value);
}

bool TDEDateTimeFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    auto *picker = static_cast<TDBDateTimePicker *>(Control);
    if (isEscape(Key) && picker->Modified())
        return false;
    // With the date shown beside it, Del in the time clears the time only.
    if (Key->key() == Qt::Key_Delete && picker == DBDTPHora)
        DBDTPHora->SetDeleteKeepsDate(DBDTPFecha->isVisibleTo(this));
    return TDEFrame::ControlKeyDown(Control, Key);
}

// ---- TDEDBComboValueFrame

TDEDBComboValueFrame::TDEDBComboValueFrame(QWidget *parent)
    : TDEFrame(parent), DBIndirectComboBox1(new TDBIndirectComboBox(this))
{
    SetDesignHeight(29);
    DBIndirectComboBox1->setGeometry(80, 4, 145, 21);
    WatchKeys(DBIndirectComboBox1);
}

void TDEDBComboValueFrame::SetDataSource(data::DataSource *Source) { DBIndirectComboBox1->SetDataSource(Source); }

void TDEDBComboValueFrame::SetDataField(int Index, const QString &Name)
{
    if (Index == 0)
        DBIndirectComboBox1->SetDataField(Name);
}

data::Field *TDEDBComboValueFrame::getField(int Index) const
{
    return Index == 0 ? DBIndirectComboBox1->Field() : nullptr;
}

QString TDEDBComboValueFrame::getDataField(int Index) const
{
    return Index == 0 ? DBIndirectComboBox1->DataField() : QString();
}

ui::Colour TDEDBComboValueFrame::getFieldColor() const { return ui::fieldColour(DBIndirectComboBox1); }
void TDEDBComboValueFrame::setFieldColor(ui::Colour Value) { ui::setFieldColour(DBIndirectComboBox1, Value); }

bool TDEDBComboValueFrame::ControlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    if (isEscape(Key) && DBIndirectComboBox1->DataLink()->isModified())
        return false;
    return TDEFrame::ControlKeyDown(Control, Key);
}
