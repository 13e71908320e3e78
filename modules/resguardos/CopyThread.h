#pragma once

#include <QString>
#include <QThread>

// Copies one file on a worker, so the program stays responsive while a large backup is copied.
// The target appears whole or not at all: the copy is written beside it and then takes its name.
class TCopyThread : public QThread
{
    Q_OBJECT

public:
    // A target that exists is kept unless Forzar.
    TCopyThread(const QString &Origen, const QString &Destino, bool Forzar,
                QObject *parent = nullptr);

    bool Success() const { return FSuccess; }

    // Copies on a worker while the GUI thread processes events; answers whether it copied.
    static bool copy(const QString &Origen, const QString &Destino, bool Forzar);

protected:
    void run() override;

private:
    QString FOrigen;
    QString FDestino;
    bool FForzar;
    bool FSuccess = false;
};
