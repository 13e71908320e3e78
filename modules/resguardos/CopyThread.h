#pragma once

#include <QString>
#include <QThread>
#include <atomic>
#include <functional>

// Copies one file on a worker, so the program stays responsive while a large backup is copied.
// The target appears whole or not at all: the copy is written beside it and then takes its name.
class TCopyThread : public QThread
{
    Q_OBJECT

public:
    enum class Outcome { Copied, Failed, Stopped };

    // A target that exists is kept unless Forzar.
    TCopyThread(const QString &Origen, const QString &Destino, bool Forzar,
                QObject *parent = nullptr);

    bool Success() const { return FSuccess; }

    // Asks the copy to stop: it ends before its next piece, and the target stays as it was.
    void requestStop() { m_stop = true; }
    bool stopRequested() const { return m_stop; }

    // Copies on a worker while the GUI thread processes events. When the program is told to end
    // meanwhile, the copy is stopped instead of waited for to its end.
    static Outcome copy(const QString &Origen, const QString &Destino, bool Forzar);

    // Called on the worker after each piece written (tests hold a copy under way there).
    static std::function<void(TCopyThread &)> &pieceWritten();

protected:
    void run() override;

private:
    bool copyPieces(const QString &Partial);

    QString FOrigen;
    QString FDestino;
    bool FForzar;
    bool FSuccess = false;
    std::atomic<bool> m_stop = false;
    std::atomic<bool> m_done = false; // its work is over (before it reports it has finished)
};
