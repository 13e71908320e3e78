#pragma once

#include "platform/net/HttpClient.h"

#include <QDateTime>
#include <QDialog>
#include <memory>

class QFile;
class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

namespace tolvana::shell {

// The largest help file taken: help files are a few megabytes, and a server that sends without
// end is cut there rather than filling the disk.
constexpr qint64 kMaxHelpFileBytes = qint64(256) * 1024 * 1024;

// The help download window: fetches a missing help file from the maker's download service into a
// partial file (the target + ".temporal") that grows across attempts, so a cancelled download
// resumes where it stopped; the file takes its own name only once it is a whole help file, and is
// then opened.
// One download at a time; the window is kept (not deleted) when it closes.
class TFormDescargAyuda : public QDialog
{
    Q_OBJECT

public:
    explicit TFormDescargAyuda(QWidget *parent = nullptr);
    ~TFormDescargAyuda() override;

    // The base address of the download service (an installation setting) and the proxy to use.
    void setService(const QString &address, const net::Proxy &proxy);

    // Prepares the download of Archivo (full name) for the product and shows the window; the
    // transfer starts a moment after it shows. Nothing when a download is under way.
    void Descargar(const QString &producto, const QString &archivo);
    bool isDownloading() const;

    static QString partialFileName(const QString &archivo);

    QProgressBar *progressBar() const { return ProgressBar1; }
    QPushButton *button() const { return Button1; }
    QLabel *rateLabel() const { return Label2; }

signals:
    // The help file is complete under its own name (and was handed to the desktop to open).
    void helpFileReady(const QString &archivo);
    // The download ended one way or another: complete, failed or cancelled.
    void downloadEnded(bool completed);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void PrepareDownload(const QString &producto, const QString &archivo);
    void startTransfer();
    void responseStarted(bool partial, qint64 offset, qint64 total);
    void updateRate();
    void transferEnded();
    void finishDownload();
    void closeFile();

    QProgressBar *ProgressBar1;
    QLabel *Label1;
    QLabel *Label2;
    QPushButton *Button1;
    // Shared with the request under way, which keeps both alive if the window is deleted from
    // an event handled while it runs.
    std::shared_ptr<net::HttpClient> IdHTTP1;
    QTimer *Timer1;
    QTimer *Timer2;

    QString FProducto;
    QString FArchivo;
    QDateTime FStTime;
    bool FClosed = true;
    bool FCompleto = false;
    std::shared_ptr<QFile> FFile;
    QString m_serviceAddress;
    bool m_transferring = false;
    bool m_cancelled = false; // the window closed while the request ran
};

} // namespace tolvana::shell
