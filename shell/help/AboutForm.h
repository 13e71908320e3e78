#pragma once

#include "platform/net/ModuleMetadata.h"

#include <QDialog>
#include <QList>
#include <QString>

class QLabel;
class QTabWidget;
class QTextBrowser;

namespace tolvana::shell {

// A loaded module as the about box lists it: its file (a bare name is looked for in the program's
// folder first, as modules are loaded) and the name its ModuleName export gave (empty when it
// exports none).
struct LoadedModule
{
    QString fileName;
    QString moduleName;
};

// "Versión: 1.0/1.64" for the product version 1.0.1.64.
QString versionText(const std::array<quint16, 4> &productVersion);

// The about box: the program's title and version, one name and version per loaded module, and
// the products of other makers the program uses. Links open in the desktop's browser.
class TAboutForm : public QDialog
{
    Q_OBJECT

public:
    // The link text is shown at the bottom, when not empty, and opens as a link.
    explicit TAboutForm(QWidget *parent = nullptr, const QString &linkText = QString());
    ~TAboutForm() override;

    // Fills "Módulos" from the loaded modules, then "Programas Libres".
    void SetModuleVersions(const QList<LoadedModule> &modulos);

    QLabel *titleLabel() const { return Label2; }
    QLabel *versionLabel() const { return Label3; }
    QTextBrowser *modulesText() const { return RichEdit1; }
    QTextBrowser *creditsText() const { return RichEdit2; }
    QTabWidget *pages() const { return m_pages; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void AddModuleVersionLine(const QString &fileName, const QString &moduleName);
    void AddCreditsLines();

    QTabWidget *m_pages;
    QLabel *Label2;
    QLabel *Label3;
    QTextBrowser *RichEdit1;
    QTextBrowser *RichEdit2;
    QLabel *m_link;
};

} // namespace tolvana::shell
