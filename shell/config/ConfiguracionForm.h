#pragma once

#include "platform/ui/Colour.h"

#include <QDialog>
#include <QFont>
#include <QList>
#include <QPointer>
#include <functional>

class QCheckBox;
class QGroupBox;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTabWidget;
class HeaderEditor;
class TConfigInformeFrame;

namespace tolvana::config {
class IConfigManager;
}

// What the dialog needs of a loaded module to dock its configuration page: its exports, each
// empty when the module has none.
struct TModulePageExports
{
    std::function<bool()> HasConfigForm;
    std::function<void(QWidget *Parent)> SetConfigForm;
    std::function<void(QWidget *Parent)> UnSetConfigForm;
};

// The configuration dialog: the shell's own settings on "&General", the report choices and the
// custom header on "&Informes", and one tab per module page docked into PageControl1. Its
// controls hold the settings the main window applies (ConfigurationChanged) after each accept.
class TConfiguracionForm : public QDialog
{
    Q_OBJECT

public:
    using TNotifyEvent = std::function<void(QObject *Sender)>;

    explicit TConfiguracionForm(QWidget *parent = nullptr);
    ~TConfiguracionForm() override;

    // ---- Components
    QTabWidget *PageControl1;
    QWidget *TabGeneral;
    QWidget *TabInformes;
    QLineEdit *Edit1; // the database
    QPushButton *BSeleccionar;
    QCheckBox *CBConservar;
    QCheckBox *CBMenu;
    QCheckBox *CBBotones;
    QCheckBox *CBBarra;
    QLineEdit *Edit2;     // proxy host
    QLineEdit *MaskEdit1; // proxy port
    QRadioButton *RBDirecto;
    QRadioButton *RBProxy;
    QCheckBox *CBBarraTexto;
    QCheckBox *CBResaltar;
    QWidget *Panel2; // the highlight colour's sample
    QCheckBox *CBFuente;
    QGroupBox *GBCabecera;
    HeaderEditor *Cabecera;
    QPushButton *BAceptar;
    QPushButton *BCancelar;

    // ---- Properties
    // Not owned. Setting a store fills the dialog from it.
    tolvana::config::IConfigManager *ConfigManager() const { return FConfig; }
    void SetConfigManager(tolvana::config::IConfigManager *Store);
    // The window the dialog opens centred over while it has no place of its own yet (none stored,
    // never shown): the main window. Without one, or while it is not shown, the screen.
    void setCentredOver(QWidget *Window) { FCentredOver = Window; }
    TNotifyEvent OnConfigChange() const { return FOnConfChange; }
    void setOnConfigChange(TNotifyEvent Handler) { FOnConfChange = std::move(Handler); }

    // The highlight colour shown in the sample, and the default font with its colour.
    tolvana::ui::Colour highlightColour() const { return FHighlight; }
    void setHighlightColour(tolvana::ui::Colour Colour);
    QFont fieldFont() const;
    tolvana::ui::Colour fieldFontColour() const { return FFontColour; }
    void setFieldFont(const QFont &Font, tolvana::ui::Colour Colour);
    // The access index: 0 direct, 1 through the proxy.
    int acceso() const;
    QList<TConfigInformeFrame *> reportFrames() const { return FFrames; }

    // Takes back the pages docked before, docks the page of each module that has one as a tab
    // of its own, then builds the report choice frames.
    void AddModules(const QList<TModulePageExports> &Mods);
    // A docked page asked to be brought up: the dialog shows, on that page.
    void ShowModulePage(QWidget *Page);

    // One report choice frame per entity with more than one report, then the choices loaded.
    void BuildReportFrames();
    void LoadReportConfig();

    // The two buttons' work; the dialog closes after either.
    void AceptarClick();
    void CancelarClick();
    // Asks for a database file and puts its stored name into the database field.
    void SeleccionarClick();

    // How the colour, the font and the database file are asked for; a test answers them.
    std::function<bool(tolvana::ui::Colour &Colour)> pickColour;
    std::function<bool(QFont &Font)> pickFont;
    std::function<QString(const QString &Folder)> pickDatabaseFile;

    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildGeneral();
    void buildInformes();
    void loadFieldFont();
    void saveFieldFont();
    void saveReportConfig();
    void keepButtonsReachable();
    void chooseColour();
    void chooseFont();
    QString databasesFolder() const;
    QString value(const QString &Path) const;
    void save(const QString &Path, const QString &Value);
    QList<QWidget *> modulePages() const;
    void UnSetModulePages();

    tolvana::config::IConfigManager *FConfig = nullptr;
    TNotifyEvent FOnConfChange;
    tolvana::ui::Colour FHighlight;
    tolvana::ui::Colour FFontColour;
    QList<TConfigInformeFrame *> FFrames;
    // The modules whose pages are docked.
    QList<TModulePageExports> FModules;
    QPointer<QWidget> FCentredOver;
    // Whether the dialog has a place of its own: stored, or where it was left.
    bool FPlaced = false;
};
