#pragma once

#include <QByteArray>
#include <QWidget>
#include <functional>

class QMenu;
class QTextCharFormat;
class QTextEdit;
class QToolBar;

namespace tolvana::ui {
class Action;
class ActionList;
} // namespace tolvana::ui

// The editor of the custom report header: rich text with a tool bar and a pop-up menu for the
// clipboard, bold, italic, underline, the font and the alignment.
//
// Its keys are its actions' (kept as data, never in Qt's shortcut map) and run while the editor
// has the focus; Ctrl+F5 opens the pop-up menu. Formatting acts on the selection, or on the
// attributes of what is typed next; in an empty editor that is all its text to come.
class HeaderEditor : public QWidget
{
    Q_OBJECT

public:
    explicit HeaderEditor(QWidget *parent = nullptr);

    // The tool bar and the pop-up menu are made when the editor is first shown (the menu also when
    // it is first asked for); nil until then.
    QToolBar *ToolBar1 = nullptr;
    QTextEdit *RichEdit1;
    QMenu *PopupMenu1 = nullptr;
    tolvana::ui::ActionList *ActionList1;
    tolvana::ui::Action *ACopiar;
    tolvana::ui::Action *ACortar;
    tolvana::ui::Action *APegar;
    tolvana::ui::Action *ABorrar;
    tolvana::ui::Action *ASeleccionarTodo;
    tolvana::ui::Action *ADeshacer;
    tolvana::ui::Action *ANegrita;
    tolvana::ui::Action *AItalica;
    tolvana::ui::Action *ASubrayado;
    tolvana::ui::Action *AFuente;
    tolvana::ui::Action *AIzquierda;
    tolvana::ui::Action *ACentrado;
    tolvana::ui::Action *ADerecha;

    // The header as the system keeps it: RTF in Windows-1252 bytes; "" for an empty editor.
    QByteArray rtf() const;
    // Zero bytes after the document (what unpacking leaves) are no part of it.
    void setRtf(const QByteArray &Rtf);

    // How the font is asked for; a test answers it. Answers false when cancelled.
    std::function<bool(QFont &Font)> pickFont;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void buildToolBar();
    void buildPopupMenu();
    void merge(const QTextCharFormat &Format);
    void showPopup();
};
