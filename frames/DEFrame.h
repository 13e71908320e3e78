#pragma once

#include "frames/mobrin_global.h"
#include "platform/data/DataSource.h"
#include "platform/ui/Action.h"
#include "platform/ui/Colour.h"

#include <QFrame>
#include <QPointer>
#include <functional>

class QKeyEvent;
class QLabel;
class TDataEntity;

namespace tolvana::ui {
class DataControl;
}

// A small panel that shows and edits one field of an open entity: a caption at its left (or top)
// and the data-aware control(s) bound to the entity's `Source`. Windows make frames for fields
// their forms do not show and treat frames placed by module forms alike: they set the field name,
// `OnReturn`, `OnEscape`, `FormAction` and the colour, then `DataEntity` (again whenever their
// entity changes), and take Enter and Esc from the frame.
//
// Data fields are numbered from 0 (the field the frame is about); every frame of the system has
// one. Enter and Esc without modifiers (the keypad's Enter included) reach the owner only while
// `OnReturn` / `OnEscape` are assigned; then the control never sees them. A control keeps Esc for
// itself while it has a change of the user's to undo.
//
// A frame names the data-aware controls it shows field 0 in (setFieldControls); binding, the
// field, its name and the colour go through them: the data source and the field name to every
// one, the field, its name and the colour read from the first.
class MOBRIN_EXPORT TDEFrame : public QFrame
{
    Q_OBJECT
public:
    using TFrameEvent = std::function<void(TDEFrame *Sender)>;

    explicit TDEFrame(QWidget *parent = nullptr);
    ~TDEFrame() override;

    QLabel *Label1;

    // Binds the frame to the entity (nullptr unbinds the controls and keeps the caption): the
    // caption becomes field 0's display name, underlined exactly while a shown field is required,
    // and the frame's minimum width its display width + 68, or what its shown controls at fixed
    // places take when that is more (keepRoomFor).
    void SetDataEntity(TDataEntity *Entity) { SetEntity(Entity); }
    virtual void SetEntity(TDataEntity *Entity);
    virtual void SetDataSource(tolvana::data::DataSource *Source);
    virtual void SetDataField(int Index, const QString &Name);
    // Field 0 is the control's field, or while its dataset is closed the one of that name in
    // the source's dataset, so the caption can still be read from it. Other indexes: none.
    virtual tolvana::data::Field *getField(int Index) const;
    virtual QString getDataField(int Index) const;
    // The first field control's colour; the frame's own without one.
    virtual tolvana::ui::Colour getFieldColor() const;
    virtual void setFieldColor(tolvana::ui::Colour Value);
    virtual int GetDataFieldCount() const { return 1; }
    int DataFieldCount() const { return GetDataFieldCount(); }
    tolvana::ui::Colour FieldColor() const { return getFieldColor(); }

    tolvana::ui::Action *FormAction() const { return FFormAction; }
    void SetFormAction(tolvana::ui::Action *Value) { FFormAction = Value; }
    QString ChildEntity() const { return FCEntity; }
    void SetChildEntity(const QString &Value) { FCEntity = Value; }
    TFrameEvent OnEscape;
    TFrameEvent OnReturn;

    // Gives the focus to the first control of the frame that can take it.
    void SetFocus();

    // The designed size: laid out, a frame keeps its designed height (an owner that wants it
    // to take more room says so with a size policy or a fixed height of its own).
    QSize sizeHint() const override;

    // Hands a plain Enter or Esc to the owner; answers whether it was taken (the control must not
    // see it then).
    bool ControlERKeyDown(QKeyEvent *Key);
    void FrameDblClick();

protected:
    virtual void DoEscape(bool &Handled);
    virtual void DoReturn(bool &Handled);
    // The frame's size changed, or its field: the controls take their places.
    virtual void FrameResize() {}
    // A key reaches one of the frame's controls; answers whether the frame took it. By default a
    // plain Enter or Esc goes to the owner, except an Esc that the field control it reached has
    // a change to undo with.
    virtual bool controlKeyDown(QWidget *Control, QKeyEvent *Key);
    // The frame sees the keys of this control before the control does.
    void watchKeys(QWidget *Control);
    // The controls that show field 0.
    void setFieldControls(const QList<tolvana::ui::DataControl *> &Controls);
    QList<tolvana::ui::DataControl *> fieldControls() const { return FFieldControls; }
    // The field of that name in the source's dataset, for a control that has none yet.
    static tolvana::data::Field *findByName(tolvana::data::DataSource *Source, const QString &Name);

    // Controls that keep their designed places however wide the frame is: the frame asks its
    // layout at least for the room the shown ones take, also after a form hides, moves or shows
    // one of them. An editor that stretches with the frame is never one of them (its right edge
    // is the frame's width).
    void keepRoomFor(const QList<QWidget *> &Controls);

    // The height the frame's controls are placed for (240 unless the frame says otherwise).
    void setDesignHeight(int Height);

    enum class LabelPlace { Left, Top };
    void setLabelPlace(LabelPlace Place);
    // How far a caption at the left that is wider than its designed 60 pixels pushed the controls
    // to the right: a frame shows its whole caption.
    int captionShift() const { return FShift; }

    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    void placeLabel();
    // The field's minimum width and the caption's shift, or the room the shown controls at fixed
    // places take, whichever is more.
    void fitMinimumWidth();
    // The caption's room follows its text (a module form may set its own caption after binding).
    void fitCaption();
    // The field control that is the widget or holds it.
    tolvana::ui::DataControl *fieldControlOf(const QWidget *Widget) const;

    QPointer<tolvana::ui::Action> FFormAction;
    QString FCEntity;
    LabelPlace FLabelPlace = LabelPlace::Left;
    int FShift = 0;
    int FMinWidth = 0; // the field's minimum width, before the caption's shift
    QSize FDesignSize{320, 240};
    QList<QPointer<QWidget>> FWatched;
    QList<tolvana::ui::DataControl *> FFieldControls;
    QList<QPointer<QWidget>> FPlaced;
};
