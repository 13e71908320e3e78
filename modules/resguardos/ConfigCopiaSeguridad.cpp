/*
 * Shows and stores where backups are kept and how they are compressed. LoadConfig fills the
 * controls from the preference store, SaveConfig writes them back, and AAceptarExecute checks the
 * typed folder before the base class accepts. FDir holds the folder to fall back to, and m_refused
 * tells a SaveConfig that runs during the accept to leave the stored folder alone.
 */
#include "modules/resguardos/ConfigCopiaSeguridad.h"

#include "entity/Dialogo.h"
#include "entity/EntityTypes.h"
#include "modules/resguardos/engine/BackupSettings.h"

#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

const QString kSeccion = QStringLiteral("CopiaSeguridad");

} // namespace

TConfigCopiaSeguridadForm::TConfigCopiaSeguridadForm(QWidget *parent)
    : TConfiguracionModuloForm(parent)
{
    setWindowTitle(QStringLiteral("Copias de Seguridad"));
    resize(420, 260);

    auto *directorio = new QGroupBox(QStringLiteral("Directorio de almacenamiento"), clientArea());
    Edit1 = new QLineEdit(directorio);
    Edit1->setObjectName(QStringLiteral("Edit1"));
    BuscarDirectorio = new QPushButton(QStringLiteral("..."), directorio);
    BuscarDirectorio->setObjectName(QStringLiteral("BuscarDirectorio"));
    BuscarDirectorio->setFixedWidth(28);
    // In a Qt dialog an auto-default button can answer the Enter key, which would open the folder
    // picker.
    BuscarDirectorio->setAutoDefault(false);
    auto *fila = new QHBoxLayout(directorio);
    fila->addWidget(Edit1, 1);
    fila->addWidget(BuscarDirectorio);
    connect(BuscarDirectorio, &QPushButton::clicked, this, [this] { buscarDirectorio(); });

    auto *compresion = new QGroupBox(QStringLiteral("Compresión"), clientArea());
    auto *nota = new QLabel(
        QStringLiteral("A mayor tasa de compresión, se requiere mayor tiempo de procesamiento."),
        compresion);
    nota->setWordWrap(true);
    ComboBox1 = new QComboBox(compresion);
    ComboBox1->setObjectName(QStringLiteral("ComboBox1"));
    // The order matters: the stored level is the index times two, so Mínima is 0, Media is 4 and
    // Máxima is 8.
    ComboBox1->addItems({QStringLiteral("Mínima"), QStringLiteral("Baja"), QStringLiteral("Media"),
                         QStringLiteral("Alta"), QStringLiteral("Máxima")});
    ComboBox1->setCurrentIndex(3);
    ComboBox2 = new QComboBox(compresion);
    ComboBox2->setObjectName(QStringLiteral("ComboBox2"));
    // The text itself is stored, so a renamed entry would no longer match values saved before.
    ComboBox2->addItems({QStringLiteral("zip"), QStringLiteral("gzip"), QStringLiteral("bzip2"),
                         QStringLiteral("tar"), QStringLiteral("7z")});
    ComboBox2->setCurrentIndex(4);
    auto *grid = new QGridLayout(compresion);
    grid->addWidget(nota, 0, 0, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("Tasa de compresión:"), compresion), 1, 0);
    grid->addWidget(ComboBox1, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("Formato de archivo:"), compresion), 2, 0);
    grid->addWidget(ComboBox2, 2, 1);

    auto *layout = new QVBoxLayout(clientArea());
    layout->addWidget(directorio);
    layout->addWidget(compresion);
    layout->addStretch(1);

    // buscarDirectorio calls the picker through this member, so another one can be assigned. An
    // empty answer means that nothing was chosen.
    chooseFolder = [this](const QString &Caption, const QString &Start) {
        return QFileDialog::getExistingDirectory(this, Caption, Start);
    };
}

TConfigCopiaSeguridadForm::~TConfigCopiaSeguridadForm() = default;

void TConfigCopiaSeguridadForm::LoadConfig()
{
    IPrefStore *store = PrefStore();
    if (!store)
        return;
    QString value;
    // The folder the backups go to when none is set: the page shows where they really go.
    FDir = store->Load(kSeccion, QStringLiteral("Directorio"), value) && !value.isEmpty()
               ? value
               : tolvana::resguardos::BackupSettings::read(nullptr).folder;
    Edit1->setText(FDir);

    int index = 3;
    if (store->Load(kSeccion, QStringLiteral("Compresion"), value)) {
        bool number = false;
        const int stored = value.trimmed().toInt(&number);
        // Turns a stored level back into an index: "6" gives 3 (Alta), and so does "7" by integer
        // division. Text that is not a number counts as 6.
        index = (number ? stored : 6) / 2;
    }
    // A level beyond the list selects nothing: "10" gives 5, which is out of range and becomes -1.
    ComboBox1->setCurrentIndex(index >= 0 && index < ComboBox1->count() ? index : -1);

    if (!store->Load(kSeccion, QStringLiteral("Formato"), value))
        value = QStringLiteral("7z");
    // findText answers -1 for a format not in the list, which clears the selection.
    ComboBox2->setCurrentIndex(ComboBox2->findText(value));
}

void TConfigCopiaSeguridadForm::SaveConfig()
{
    IPrefStore *store = PrefStore();
    if (!store)
        return;
    // A folder refused on accepting keeps the stored one.
    if (!m_refused)
        store->Save(kSeccion, QStringLiteral("Directorio"), Edit1->text());
    // With nothing selected the index is -1; raising it to 0 stores "0" instead of "-2".
    store->Save(kSeccion, QStringLiteral("Compresion"),
                QString::number(qMax(ComboBox1->currentIndex(), 0) * 2));
    store->Save(kSeccion, QStringLiteral("Formato"), ComboBox2->currentText());
}

void TConfigCopiaSeguridadForm::AAceptarExecute(QObject *Sender)
{
    const QString texto = Edit1->text();
    m_refused = false;
    // An empty folder is not refused: it can be saved as it is, and LoadConfig then treats it as
    // not set.
    if (!texto.isEmpty()) {
        if (QFileInfo(texto).isDir()) {
            FDir = texto;
        } else {
            m_refused = true;
            MessageDlg(
                QStringLiteral(
                    "El directorio especificado, para las copias de seguridad, no es válido"),
                mtError, mbOK);
        }
    }
    // The accept goes on after a refusal too, so the compression and format can still be saved.
    TConfiguracionModuloForm::AAceptarExecute(Sender);
    // The last good folder returns to the field only after the accept. Clearing the flag then lets
    // a later SaveConfig write the folder again.
    if (m_refused)
        Edit1->setText(FDir);
    m_refused = false;
}

void TConfigCopiaSeguridadForm::buscarDirectorio()
{
    const QString elegido = chooseFolder(
        QStringLiteral("Seleccione el directorio donde almacenar las copias de seguridad"),
        Edit1->text().isEmpty() ? QDir::homePath() : Edit1->text());
    // A cancelled choice keeps the text. A chosen folder only fills the field here; the check and
    // the change to FDir wait for the accept.
    if (!elegido.isEmpty())
        Edit1->setText(QDir::toNativeSeparators(elegido));
}
