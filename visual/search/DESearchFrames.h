#pragma once

#include "visual/tarsine_global.h"

#include <QFrame>

class QLabel;
class QLineEdit;
class TDESearchEdit;
class TDESearchLookup;
class TDECheckBoxSearch;
class TDEDateTimeSearch;

// The search controls with their captions, as a window's form places them in its filter and
// search panels. The panel's header collects the controls inside them.

// A caption and a text box.
class TARSINE_EXPORT TDESearchEditFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDESearchEditFrame(QWidget *parent = nullptr);

    QLabel *SearchLabel;
    TDESearchEdit *SearchEdit;
};

// A caption, the code box and a description box: a description typed and Enter searches for it,
// Ctrl+Enter or a double click opens the list, and leaving either box shows the description of
// the code in force.
class TARSINE_EXPORT TDESearchLookupFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDESearchLookupFrame(QWidget *parent = nullptr);

    QLabel *Label1;
    TDESearchLookup *SearchLookup;
    QLineEdit *SearchEdit;

    void FrameResize();
    void SearchLookupFound(QObject *Sender);
    void SearchLookupFail(QObject *Sender);
    void SearchEditExit();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

// A check box alone: its text is the caption.
class TARSINE_EXPORT TDESearchCheckBoxFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDESearchCheckBoxFrame(QWidget *parent = nullptr);

    TDECheckBoxSearch *SearchCheckBox;
};

// A caption, a date picker and a time picker, each a criterion of its own.
class TARSINE_EXPORT TDESearchDateTimeFrame : public QFrame
{
    Q_OBJECT
public:
    explicit TDESearchDateTimeFrame(QWidget *parent = nullptr);

    QLabel *SearchLabel;
    TDEDateTimeSearch *DEDateTimeSearch1;
    TDEDateTimeSearch *DEDateTimeSearch2;
};
