#pragma once

#include "platform/data/Dataset.h"
#include "visual/window/DEBaseForm.h"

#include <QPointer>

class QGroupBox;
class QLabel;
class TDEDateTimeFrame;
class TDESearchCheckBoxFrame;

namespace tolvana::ui {
class DataMemo;
}

// A bar the user drags up or down to give the widget under it (`Below`) more or less height; the
// room it takes comes from what the panel above can spare, and it gives it back down to what the
// widget needs.
class TSplitterBar : public QWidget
{
public:
    TSplitterBar(QWidget *Below, QWidget *parent);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    QPointer<QWidget> FBelow;
    int FPressedAt = 0;
    int FStartHeight = 0;
    int FMaxHeight = 0;
};

// The enrolments window, of a person or of a service: the person's current monthly fee above
// the data, the timetable of each enrolment's service (for a person's enrolments) below it, and
// the filter of the current enrolments.
class TInscripcionForm : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TInscripcionForm(QWidget *parent = nullptr);
    // Unbinds while the window is still whole: its handlers must not outlive it.
    ~TInscripcionForm() override;
    static QString ClaseEntidad() { return QStringLiteral("Inscripcion"); }
    QString claseEntidad() const override { return ClaseEntidad(); }

    void SetDataEntity(TDataEntity *Entity) override;
    // "Cuota Mensual: $ " and the fee of the current row's person.
    void showCuota();

    QGroupBox *GroupBox1;
    tolvana::ui::DataMemo *DBMemo1;
    TSplitterBar *Splitter1;            // over GroupBox1: drags it taller or shorter
    TDEDateTimeFrame *DEDateTimeFrame1; // desde
    TDEDateTimeFrame *DEDateTimeFrame2; // hasta
    QLabel *Label1;
    TDESearchCheckBoxFrame *DESearchCheckBoxFrame1;

private:
    void unhook();

    // The dataset's handlers that were in place before the window chained itself in: after a
    // scroll, after a post and after a delete (the last two run once the change is stored).
    tolvana::data::Dataset::Handler FPrevScroll;
    tolvana::data::Dataset::Handler FPrevPost;
    tolvana::data::Dataset::Handler FPrevDelete;
    QPointer<tolvana::data::Dataset> FScrolled;
    QList<QMetaObject::Connection> FFollow;
};
