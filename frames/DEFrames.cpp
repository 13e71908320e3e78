#include "frames/DEFrames.h"

#include "platform/data/Field.h"

#include <QAbstractItemView>
#include <QFontMetrics>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

using namespace tolvana;

// ---- TDEDBEditFrame

TDEDBEditFrame::TDEDBEditFrame(QWidget *parent) : TDEFrame(parent), DBEdit1(new ui::DataEdit(this))
{
    setDesignHeight(27);
    DBEdit1->setGeometry(66, 4, 143, 21);
    setFieldControls({DBEdit1});
    watchKeys(DBEdit1);
    // The edit is never narrower than the value it shows.
    connect(DBEdit1, &QLineEdit::textChanged, this, [this] { FrameResize(); });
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
    const int left = 66 + captionShift();
    int w = width() - left;
    if (FMaxEditWidth > 0) {
        const QFontMetrics metrics(DBEdit1->font());
        const int shown = DBEdit1->echoMode() == QLineEdit::Normal
                              ? metrics.horizontalAdvance(DBEdit1->text()) + 12
                              : 0;
        const int widest = qMax(FMaxEditWidth, shown);
        DBEdit1->setMaximumWidth(widest);
        w = qMin(w, widest);
        // A number shows its end when cut ("4.500,00" as "00"): the frame asks its layout for
        // room for the caption and the whole number it shows.
        const data::Field *f = DBEdit1->field();
        if (f && f->isNumeric() && left + shown > minimumWidth()) {
            setMinimumWidth(left + shown);
            updateGeometry();
            w = qMin(qMax(width() - left, w), widest);
        }
    }
    DBEdit1->setGeometry(left, 4, qMax(w, 0), 21);
}

void TDEDBEditFrame::tabStopRule()
{
    if (const data::Field *f = DBEdit1->field())
        DBEdit1->setFocusPolicy(f->isReadOnly() ? Qt::ClickFocus : Qt::StrongFocus);
}

void TDEDBEditFrame::SetDataSource(data::DataSource *Source)
{
    TDEFrame::SetDataSource(Source);
    tabStopRule();
}

void TDEDBEditFrame::SetDataField(int Index, const QString &Name)
{
    TDEFrame::SetDataField(Index, Name);
    tabStopRule();
}

// ---- TDEDBMemoFrame

TDEDBMemoFrame::TDEDBMemoFrame(QWidget *parent) : TDEFrame(parent), DBMemo1(new ui::DataMemo(this))
{
    setLabelPlace(LabelPlace::Top);
    setFieldControls({DBMemo1});
    watchKeys(DBMemo1);
    FrameResize();
}

void TDEDBMemoFrame::FrameResize()
{
    DBMemo1->setGeometry(0, 22, width(), qMax(height() - 22, 0));
}

// ---- TDECheckBoxFrame

TDECheckBoxFrame::TDECheckBoxFrame(QWidget *parent)
    : TDEFrame(parent), DBCheckBox1(new TDEDBCheckBox(this))
{
    setDesignHeight(34);
    DBCheckBox1->setGeometry(72, 8, 97, 17);
    setFieldControls({DBCheckBox1});
    watchKeys(DBCheckBox1);
    keepRoomFor({DBCheckBox1});
    FrameResize();
}

void TDECheckBoxFrame::FrameResize()
{
    DBCheckBox1->move(DBCheckBox1->x(), (height() - DBCheckBox1->height()) / 2);
}

// ---- TDERadioGroupFrame

TDERadioGroupFrame::TDERadioGroupFrame(QWidget *parent)
    : TDEFrame(parent), DBRadioGroup1(new TDEDBRadioGroup(this))
{
    setFieldControls({DBRadioGroup1});
    connect(DBRadioGroup1, &ui::DataRadioGroup::buttonsChanged, this,
            &TDERadioGroupFrame::SetUpItems);
    SetUpItems();
    FrameResize();
}

void TDERadioGroupFrame::SetUpItems()
{
    for (QRadioButton *b : DBRadioGroup1->buttons())
        watchKeys(b);
}

void TDERadioGroupFrame::FrameResize()
{
    const int left = 60 + captionShift();
    DBRadioGroup1->setGeometry(left, 0, qMax(width() - left, 0), height());
}

// ---- TDEComboBoxFrame

TDEComboBoxFrame::TDEComboBoxFrame(QWidget *parent)
    : TDEFrame(parent), DBComboBox1(new ui::DataComboBox(this))
{
    setDesignHeight(34);
    DBComboBox1->setGeometry(66, 7, 145, 21);
    setFieldControls({DBComboBox1});
    watchKeys(DBComboBox1);
    keepRoomFor({DBComboBox1});
    FrameResize();
}

bool TDEComboBoxFrame::controlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    // Esc is the combo box's own, changed or not: it never goes to the owner.
    if (ui::isPlainKey(Key, Qt::Key_Escape))
        return false;
    return TDEFrame::controlKeyDown(Control, Key);
}

void TDEComboBoxFrame::keyPressEvent(QKeyEvent *event)
{
    // Nor past the frame, when the combo box had nothing to undo with it.
    if (ui::isPlainKey(event, Qt::Key_Escape)) {
        event->accept();
        return;
    }
    TDEFrame::keyPressEvent(event);
}

void TDEComboBoxFrame::FrameResize()
{
    DBComboBox1->move(DBComboBox1->x(), (height() - DBComboBox1->height()) / 2);
}

// ---- TDEDateTimeFrame

TDEDateTimeFrame::TDEDateTimeFrame(QWidget *parent)
    : TDEFrame(parent), DBDTPFecha(new TDBDateTimePicker(this, TDBDateTimePicker::Kind::Date)),
      DBDTPHora(new TDBDateTimePicker(this, TDBDateTimePicker::Kind::Time))
{
    setDesignHeight(35);
    DBDTPFecha->setGeometry(72, 6, 106, 21);
    DBDTPHora->setGeometry(184, 6, 97, 21);
    // The date picker first: the frame's field, its name and its colour are read from it.
    setFieldControls({DBDTPFecha, DBDTPHora});
    for (TDBDateTimePicker *p : {DBDTPFecha, DBDTPHora}) {
        p->SetEmptyFormat(QStringLiteral("  /  /    "));
        watchKeys(p);
    }
    keepRoomFor({DBDTPFecha, DBDTPHora});
    SetDateFormat(QStringLiteral("dd/MM/yyyy"));
    SetTimeFormat(QStringLiteral("H:mm"));
}

bool TDEDateTimeFrame::controlKeyDown(QWidget *Control, QKeyEvent *Key)
{
    // With the date shown beside it, Del in the time clears the time only.
    if (Key->key() == Qt::Key_Delete && Control == DBDTPHora)
        DBDTPHora->setDeleteKeepsDate(DBDTPFecha->isVisibleTo(this));
    return TDEFrame::controlKeyDown(Control, Key);
}

// ---- TDEDBComboValueFrame

TDEDBComboValueFrame::TDEDBComboValueFrame(QWidget *parent)
    : TDEFrame(parent), DBIndirectComboBox1(new TDBIndirectComboBox(this))
{
    setDesignHeight(29);
    DBIndirectComboBox1->setGeometry(80, 4, 145, 21);
    setFieldControls({DBIndirectComboBox1});
    // Its keys are the combo box's: neither Enter nor Esc is handed to the owner.
    keepRoomFor({DBIndirectComboBox1});
}

void TDEDBComboValueFrame::keyPressEvent(QKeyEvent *event)
{
    if (ui::isPlainKey(event, Qt::Key_Escape) || ui::isPlainKey(event, Qt::Key_Return)) {
        event->accept();
        return;
    }
    TDEFrame::keyPressEvent(event);
}

data::Field *TDEDBComboValueFrame::getField(int Index) const
{
    return Index == 0 ? DBIndirectComboBox1->Field() : nullptr;
}
