/*
 * Shows a bar that a timer moves once a second, with no tie to real progress. The cancel button
 * calls OnCancel first, then ends a modal showing through its result or closes a window shown
 * without one. Finish ends only a modal showing and leaves any other window open.
 */
#include "modules/resguardos/ProgressForm.h"

#include "platform/ui/ModalRunner.h"

#include <QApplication>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>

TProgressForm::TProgressForm(QWidget *parent) : QWidget(parent)
{
    setWindowFlags(Qt::Dialog | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint |
                   Qt::WindowTitleHint);
    setWindowTitle(QStringLiteral("Progreso"));
    resize(320, 90);

    ProgressBar1 = new QProgressBar(this);
    ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    ProgressBar1->setRange(0, 10);
    ProgressBar1->setValue(0);
    ProgressBar1->setTextVisible(false);
    Button1 = new QPushButton(QStringLiteral("&Cancelar"), this);
    Button1->setObjectName(QStringLiteral("Button1"));
    connect(Button1, &QPushButton::clicked, this, [this] { cancelar(); });

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(ProgressBar1);
    layout->addWidget(Button1, 0, Qt::AlignHCenter);

    Timer1.setInterval(1000);
    connect(&Timer1, &QTimer::timeout, this, [this] { step(); });
    Timer1.start();
}

TProgressForm::~TProgressForm() = default;

void TProgressForm::step()
{
    const int next = ProgressBar1->value() + 1;
    // The range is 0 to 10: from 9 the bar goes to 10, and from 10 the next value, 11, starts it
    // again at 0.
    ProgressBar1->setValue(next > ProgressBar1->maximum() ? 0 : next);
}

void TProgressForm::cancelar()
{
    if (OnCancel)
        OnCancel();
    if (tolvana::ui::isShownModal(this))
        tolvana::ui::setModalResult(this, tolvana::ui::ModalResult::Cancel);
    else
        close();
}

void TProgressForm::Finish()
{
    if (tolvana::ui::isShownModal(this))
        tolvana::ui::setModalResult(this, tolvana::ui::ModalResult::Cancel);
}

void TProgressForm::centreOverActiveWindow()
{
    const QWidget *active = QApplication::activeWindow();
    QRect area = active && active != this ? active->frameGeometry() : QRect();
    if (area.isEmpty())
        if (const QScreen *screen = QApplication::primaryScreen())
            area = screen->availableGeometry();
    // rect() starts at 0,0, so its centre is about half the window's size: for 320 by 90 it is
    // 159,44, and an area centred on 960,540 puts the corner at 801,496.
    move(area.center() - rect().center());
}

void TProgressForm::placeTopRight()
{
    if (const QScreen *screen = QApplication::primaryScreen())
        move(screen->geometry().width() - frameGeometry().width(), 0);
}
