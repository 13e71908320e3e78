#pragma once

#include <QTimer>
#include <QWidget>
#include <functional>

class QProgressBar;
class QPushButton;

// The small window that shows an operation is alive: a bar that keeps moving (how long the server
// takes is not known beforehand), the stage as its caption, and a cancel button. It stays on top
// and has no close box: only the operation's end or its cancel takes it away. GUI thread only.
class TProgressForm : public QWidget
{
    Q_OBJECT

public:
    explicit TProgressForm(QWidget *parent = nullptr);
    ~TProgressForm() override;

    QProgressBar *ProgressBar1;
    QPushButton *Button1;
    QTimer Timer1;

    // Called by the cancel button before the window closes.
    std::function<void()> OnCancel;

    // Ends a modal showing of the window, as a cancel would, without calling OnCancel.
    void Finish();
    // One step of the bar, the timer's: from full it starts again.
    void step();
    // Over the active window (or the screen when there is none).
    void centreOverActiveWindow();
    // At the top right corner of the screen.
    void placeTopRight();

private:
    void cancelar();
};
