#pragma once

#include "platform/platform_global.h"
#include "platform/report/PreparedReport.h"

#include <QDialog>
#include <memory>

class QPrinter;
class QMenuBar;

namespace tolvana::ui {
class Action;
class ActionList;
} // namespace tolvana::ui

namespace tolvana::report {

class PreviewWidget;
class Report;

// The preview of a report: its pages at three zooms, paging, opening and saving prepared reports
// (and PDF), printing and the printer set-up. Holds the report it shows ("Reporte"); the actions
// carry the names, captions and keys the program's report windows share.
class TOLVANA_PLATFORM_EXPORT PreviewWindow : public QDialog
{
    Q_OBJECT
public:
    explicit PreviewWindow(QWidget *parent = nullptr);
    ~PreviewWindow() override;

    Report *report() const { return m_report; }
    PreviewWidget *preview() const { return m_preview; }
    ui::ActionList *actions() const { return m_actions; }
    ui::Action *action(const QString &name) const;
    QMenuBar *menuBar() const { return m_menuBar; }
    QPrinter &printer();

    // Shows the report's prepared pages.
    void showPrepared();
    // Loads a saved prepared report into the preview; a file that is not one is refused with a
    // message and the preview keeps what it showed.
    bool openPreparedFile(const QString &path);
    enum class SaveFormat { Prepared, Pdf };
    // The format a file is saved in: the one its name's extension says, else the chooser's filter
    // (a prepared report when the filter says none).
    static SaveFormat formatFor(const QString &path, const QString &filter);
    // Saves what the preview shows: a PDF for a name ending in ".pdf", else a prepared report.
    bool savePreparedFile(const QString &path);
    bool saveFile(const QString &path, SaveFormat format);
    // Prints what the preview shows, those pages (from 1; empty: all) and copies.
    bool printPrepared(const QList<int> &pages = {}, int copies = 1);

protected:
    void showEvent(QShowEvent *event) override;
    void changeEvent(QEvent *event) override;
    // Tells the user why something was refused.
    virtual void showError(const QString &message);

private:
    ui::Action *makeAction(const QString &name, const QString &caption, const QString &hint,
                           const QKeySequence &shortcut = {});
    void buildActions();
    void buildWindow();
    void setZoom(ui::Action *chosen);

    Report *m_report;
    PreviewWidget *m_preview;
    ui::ActionList *m_actions;
    QMenuBar *m_menuBar = nullptr;
    std::unique_ptr<QPrinter> m_printer;
    bool m_shown = false;
};

} // namespace tolvana::report
