#pragma once

#include "shell/ShellSeams.h"

#include <QApplication>
#include <QTranslator>
#include <functional>

// The application object of the program: every exception that reaches the event loop, from the
// program or from a module, goes to the handler instead of ending the program. Qt must never be
// unwound through.
class TShellApplication : public QApplication
{
public:
    TShellApplication(int &argc, char **argv);
    bool notify(QObject *receiver, QEvent *event) override;
    void setExceptionHandler(std::function<void(const QString &Message)> Handler);

private:
    std::function<void(const QString &)> m_handler;
    // Qt's own dialogs (files, printing, colours) speak Spanish like the rest of the program.
    QTranslator m_qtTexts;
};

// Points the embedded engine's lock files at a folder of this user's own ($XDG_RUNTIME_DIR, else
// the user's folder), unless FIREBIRD_LOCK is set: the engine's default folder belongs to the
// server's account. Before the first use of the client library.
void setUpFirebirdLock();

// The program's wait cursor: the animated cursor "espera.ani", by that relative name (so in the
// current folder); without it, or with one that cannot be read, the platform's hourglass. False
// in that case.
bool loadProgramWaitCursor();

// The program's title ("Tolvana 1.0") and its date and time formats, as the start-up sets them.
void setUpProgramSettings();

class TEstatus;
class TTolvanaMainForm;

// The windows of the start-up, each after its line on the status window (which may be null):
// the main window with its help download window, the configuration dialog, the about box, the
// database module and the database dialog. Answers the main window, the caller's to free.
TTolvanaMainForm *createScreens(TEstatus *Estatus, TShellConfig &Config, TShellDataBase &DataBase,
                                ShellServices Services);

// The program's start-up, event loop and end. ModuleFolder empty: the program's own folder.
int runTolvana(TShellApplication &App, const QString &ModuleFolder = QString());
