/*
 * Builds the window over the register of backups and runs its two file actions. The entity given
 * to SetDataEntity decides what is shown, and registro() fetches it again for each action. A
 * restore goes from the chosen file, through a password if it is encrypted, to the entity's check
 * and then to the restore thread, which gets the path the check answered. A copy out is done by
 * the entity, whose numeric result picks the question or message shown. Both take the user's
 * choice from a replaceable function, where an empty string means cancelled.
 */
#include "modules/resguardos/CopiaSeguridadForm.h"

#include "entity/DEGrid.h"
#include "entity/Dialogo.h"
#include "frames/DEFrames.h"
#include "modules/resguardos/BackupThreads.h"
#include "modules/resguardos/EntidadCopiaSeguridad.h"
#include "modules/resguardos/GetClaveForm.h"
#include "platform/config/Folders.h"
#include "platform/data/Dataset.h"
#include "platform/ui/Action.h"
#include "platform/ui/ActionLink.h"
#include "platform/ui/ActionList.h"
#include "visual/CurrentUser.h"
#include "visual/window/FormBroker.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QPointer>
#include <QStandardPaths>
#include <QToolBar>
#include <QVBoxLayout>

using tolvana::ui::Action;

namespace {
// Where a copy usually goes: the user's documents folder as the desktop names it, or the home
// folder when there is no such folder.
QString carpetaDocumentos()
{
    // Qt may name a documents folder that was never created, so the path counts only if it is an
    // existing directory.
    const QString documentos = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    return !documentos.isEmpty() && QFileInfo(documentos).isDir() ? documentos : QDir::homePath();
}
} // namespace

TCopiaSeguridadForm::TCopiaSeguridadForm(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("CopiaSeguridadForm"));
    setWindowTitle(QStringLiteral("Copias de Seguridad"));
    // The counter puts the frames at the top of the panel in the order they are made, ahead of
    // anything the layout already holds. The cast is unchecked: the base window must have given
    // the panel a QVBoxLayout.
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    int at = 0;
    auto *fecha = new TDEDBEditFrame(ControlPanel);
    fecha->setObjectName(QStringLiteral("FrameFecha"));
    fecha->SetDataField(0, QStringLiteral("Fecha"));
    layout->insertWidget(at++, fecha);
    FrameClave = new TDEDBEditFrame(ControlPanel);
    FrameClave->setObjectName(QStringLiteral("FrameClave"));
    FrameClave->SetDataField(0, QStringLiteral("Clave"));
    FrameClave->DBEdit1->setEchoMode(QLineEdit::Password);
    layout->insertWidget(at++, FrameClave);
    comprimir = new TDECheckBoxFrame(ControlPanel);
    comprimir->setObjectName(QStringLiteral("comprimir"));
    // These match the entity's Comprimir field, whose validation refuses anything but 0 and 1.
    comprimir->DBCheckBox1->setValueChecked(QStringLiteral("1"));
    comprimir->DBCheckBox1->setValueUnchecked(QStringLiteral("0"));
    comprimir->SetDataField(0, QStringLiteral("comprimir"));
    layout->insertWidget(at++, comprimir);
    auto *notas = new TDEDBMemoFrame(ControlPanel);
    notas->setObjectName(QStringLiteral("FrameObservaciones"));
    notas->SetDataField(0, QStringLiteral("Observaciones"));
    layout->insertWidget(at++, notas);
    DEGrid1->setColumns({{QStringLiteral("Fecha"), QString()},
                         {QStringLiteral("Comprimido"), QString()},
                         {QStringLiteral("Clave"), QStringLiteral("Contraseña")}});

    ARestaurar = new Action(QStringLiteral("&Restaurar Copia"), ActionList1);
    ARestaurar->setObjectName(QStringLiteral("ARestaurar"));
    ARestaurar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_R));
    ARestaurar->onExecute = [this](Action &) { ARestaurarExecute(); };
    // Nothing of this window is captured: a backup or restore started anywhere in the module turns
    // the action off. RestoreInHand covers the stretch in which a file is being chosen and
    // checked, before a restore thread runs.
    ARestaurar->onUpdate = [](Action &A) {
        A.setEnabled(tolvana::resguardos::runningBackups() == 0 &&
                     tolvana::resguardos::runningRestores() == 0 &&
                     !tolvana::resguardos::RestoreInHand::any());
    };
    ACopiar = new Action(QStringLiteral("&Copiar Archivo"), ActionList1);
    ACopiar->setObjectName(QStringLiteral("ACopiar"));
    ACopiar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_S));
    ACopiar->setEnabled(false);
    ACopiar->onExecute = [this](Action &) { ACopiarExecute(); };
    // The entity is looked up at each update since it can be absent or replaced; the null test has
    // to come first.
    ACopiar->onUpdate = [this](Action &A) {
        TEntidadCopiaSeguridad *e = registro();
        A.setEnabled(e && !e->RemoteDBServer() && e->Query->isActive() && !e->Query->isEmpty());
    };
    // In the tool bar too: they are the window's own work.
    ToolBar1->addSeparator();
    ToolBar1->addAction(ARestaurar->createQAction(ToolBar1));
    ToolBar1->addAction(ACopiar->createQAction(ToolBar1));
    // Linked, not proxied: the grid's menu copies the panel's menu item by item, and a copy of a
    // linked item runs the action too.
    PMFilBus->addSeparator();
    tolvana::ui::linkAction(PMFilBus->addAction(QString()), ARestaurar);
    tolvana::ui::linkAction(PMFilBus->addAction(QString()), ACopiar);

    QString carpeta;
    if (TDEFormBroker *forms = FormBroker(); forms && forms->PrefStore())
        forms->PrefStore()->Load(QStringLiteral("CopiaSeguridad"), QStringLiteral("Directorio"),
                                 carpeta);
    // No separator is added, so the users folder has to end with one.
    if (carpeta.isEmpty())
        carpeta = getUsersFolder() + QStringLiteral("bases");
    // Trailing separators of both kinds go, but the last character is never removed:
    // "/srv/copias//" becomes "/srv/copias", while "/" stays "/".
    while (carpeta.size() > 1 && (carpeta.endsWith(u'/') || carpeta.endsWith(u'\\')))
        carpeta.chop(1);
    // Read once, at construction: a folder changed later in the settings is seen by the next
    // window created, not by this one.
    m_carpetaInicial = carpeta;

    elegirCopia = [this] {
        QFileDialog dialog(this, QStringLiteral("Seleccione Copia a Restaurar"), m_carpetaInicial);
        dialog.setFileMode(QFileDialog::ExistingFile);
        const QStringList filters{QStringLiteral("Copia de seguridad (*.fbk)"),
                                  QStringLiteral("Copia encriptada (*.abk)"),
                                  QStringLiteral("Copia comprimida (*.7bk)"),
                                  QStringLiteral("Todas las copias de seguridad (*.?bk)")};
        dialog.setNameFilters(filters);
        // The last filter is preselected so that the three kinds of backup are listed together;
        // its "?" stands for the one character in which they differ.
        dialog.selectNameFilter(filters.last());
        return dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty()
                   ? dialog.selectedFiles().first()
                   : QString();
    };
    elegirDestino = [this] {
        return QFileDialog::getExistingDirectory(
            this, QStringLiteral("Elija el directorio a dónde copiar el archivo de resguardo"),
            carpetaDocumentos());
    };
}

TCopiaSeguridadForm::~TCopiaSeguridadForm()
{
    // Called here, while this class's members and overrides still exist; once the base destructor
    // runs they are gone.
    dispose();
}

TEntidadCopiaSeguridad *TCopiaSeguridadForm::registro() const
{
    // Null both when there is no entity and when it is of another class, so callers test the
    // answer.
    return qobject_cast<TEntidadCopiaSeguridad *>(DataEntity());
}

void TCopiaSeguridadForm::SetDataEntity(TDataEntity *Entity)
{
    // The base goes first because registro() reads the entity back from it.
    TDEBaseForm::SetDataEntity(Entity);
    auto *e = registro();
    // With no entity the window counts as not local and these controls are hidden. ACopiar stays
    // visible, and its own update disables it.
    const bool local = e && !e->RemoteDBServer();
    FrameClave->setVisible(local);
    comprimir->setVisible(local);
    ARestaurar->setVisible(local);
}

void TCopiaSeguridadForm::ARestaurarExecute()
{
    using tolvana::resguardos::RestoreInHand;
    // A restore replaces every movement and user: only an administrator may bring one back.
    if (usuarioRestringido()) {
        MessageDlg(QStringLiteral("Solamente un usuario Administrador puede restaurar copias de "
                                  "seguridad"),
                   mtError, mbOK);
        return;
    }
    // A guarded pointer, as the dialogs below run event loops during which the entity may be
    // destroyed; it is tested again before use.
    QPointer<TEntidadCopiaSeguridad> e = registro();
    // One restore at a time (the action is off meanwhile, and off while a backup runs, but a
    // nested event loop may still reach here).
    if (!e || RestoreInHand::any())
        return;
    // Declared after the test above, which would otherwise find this very restore. It lasts until
    // the method returns, and meanwhile the entity refuses new backups.
    RestoreInHand enCurso;
    const QString elegido = elegirCopia();
    if (elegido.isEmpty() || enCurso.cancelled())
        return;
    // Only the extension decides, in either case: "copia.ABK" asks for a password, "copia.7bk"
    // goes on with an empty one.
    const QString clave = elegido.right(3).compare(QLatin1String("abk"), Qt::CaseInsensitive) == 0
                              ? TGetClaveForm::pedirClave(this)
                              : QString();
    if (enCurso.cancelled() || !e)
        return;
    // The answer may be another file than the chosen one; an empty answer ends the restore.
    const QString archivo = e->ValidateRestore(elegido, clave);
    if (archivo.isEmpty())
        return;
    // A close agreed to while the backup was checked ends here: nothing starts.
    if (!enCurso.cancelled())
        TRestoreThread::restoreAndWait(archivo, clave);
    // A separate file produced by the check is removed whether the restore ran or was cancelled.
    // Absolute paths are compared so that two spellings of the same path do not delete the user's
    // own backup.
    if (QFileInfo(archivo).absoluteFilePath() != QFileInfo(elegido).absoluteFilePath())
        QFile::remove(archivo);
}

void TCopiaSeguridadForm::ACopiarExecute()
{
    TEntidadCopiaSeguridad *e = registro();
    if (!e)
        return;
    const QString ruta = elegirDestino();
    if (ruta.isEmpty())
        return;
    // The first try never forces, so a file already there comes back as 2 instead of being
    // replaced. A negative result ends the action with no message from here.
    int resultado = e->CopiarResguardo(ruta, false);
    if (resultado < 0)
        return;
    if (resultado == 2) {
        if (MessageDlg(QStringLiteral("El archivo ya existe en el directorio seleccionado. ¿Desea "
                                      "sobrescribirlo?"),
                       mtConfirmation, mbYes | mbNo) != mrYes)
            return;
        // Forced only after an explicit yes; this second result replaces the first and is judged
        // by the same rules.
        resultado = e->CopiarResguardo(ruta, true);
        if (resultado < 0)
            return;
    }
    // Only 1 is success; whatever else gets this far, including a 2 from the forced try, is
    // reported as an error.
    if (resultado == 1)
        MessageDlg(QStringLiteral("Se realizó la copia del archivo de resguardo"), mtInformation,
                   mbOK);
    else
        MessageDlg(QStringLiteral("No ha podido realizarse la copia del archivo"), mtError, mbOK);
}
