#pragma once

#include "visual/config/ConfiguracionModuloForm.h"

#include <functional>

class QComboBox;
class QLineEdit;
class QPushButton;

// The module's settings page: where backups are kept, how much they are compressed and in what
// archive format (section "CopiaSeguridad": "Directorio", "Compresion" as the level's index
// times two, "Formato").
class TConfigCopiaSeguridadForm : public TConfiguracionModuloForm
{
    Q_OBJECT

public:
    explicit TConfigCopiaSeguridadForm(QWidget *parent = nullptr);
    ~TConfigCopiaSeguridadForm() override;

    QLineEdit *Edit1;
    QPushButton *BuscarDirectorio;
    QComboBox *ComboBox1; // "Mínima" .. "Máxima"
    QComboBox *ComboBox2; // the archive formats

    void LoadConfig() override;
    void SaveConfig() override;
    void AAceptarExecute(QObject *Sender) override;

    // The folder last loaded or accepted.
    QString directorio() const { return FDir; }
    // Asks for a folder, given the browser's caption; answers "" when none was chosen. A folder
    // browser by default.
    std::function<QString(const QString &Caption, const QString &Start)> chooseFolder;

private:
    void buscarDirectorio();

    QString FDir;
    bool m_refused = false;
};
