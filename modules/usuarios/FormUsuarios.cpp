/*
 * Lets users be edited with a masked password and an administrator check box, and asks for the
 * password a second time before a post goes on. It does this by putting its own handler in the
 * entity query's beforePost and keeping the earlier one, which it calls once the confirmation
 * succeeds. The earlier handler must be put back whenever the window changes entity or is
 * destroyed, because the installed one captures the window.
 */
#include "modules/usuarios/FormUsuarios.h"

#include "entity/Dialogo.h"
#include "frames/DEFrames.h"
#include "modules/usuarios/ConfirmarClave.h"
#include "platform/data/DataError.h"

#include <QVBoxLayout>

const QString TFormUsuarios::RS_CONFIRMACION =
    QStringLiteral("La confirmación de la clave no coincide con la clave original");

TFormUsuarios::TFormUsuarios(QWidget *parent) : TDEBaseForm(parent)
{
    setObjectName(QStringLiteral("FormUsuarios"));
    setWindowTitle(QStringLiteral("Usuarios"));
    auto *layout = static_cast<QVBoxLayout *>(ControlPanel->layout());
    DEDBEditFrame1 = new TDEDBEditFrame(ControlPanel);
    DEDBEditFrame1->setObjectName(QStringLiteral("DEDBEditFrame1"));
    DEDBEditFrame1->SetDataField(0, QStringLiteral("clave"));
    DEDBEditFrame1->DBEdit1->setEchoMode(QLineEdit::Password);
    DECheckBoxFrame1 = new TDECheckBoxFrame(ControlPanel);
    DECheckBoxFrame1->setObjectName(QStringLiteral("DECheckBoxFrame1"));
    DECheckBoxFrame1->SetDataField(0, QStringLiteral("tipo"));
    DECheckBoxFrame1->DBCheckBox1->setText(QStringLiteral("Administrador"));
    DECheckBoxFrame1->DBCheckBox1->adjustSize();
    // The checked value must stay equal to TEntidadUsuarios::kAdministrador, the bit tested at
    // login.
    DECheckBoxFrame1->DBCheckBox1->setValueChecked(QStringLiteral("32"));
    DECheckBoxFrame1->DBCheckBox1->setValueUnchecked(QStringLiteral("0"));
    // Positions 0 and 1 put both frames above whatever the base window already laid out.
    layout->insertWidget(0, DEDBEditFrame1);
    layout->insertWidget(1, DECheckBoxFrame1);
}

TFormUsuarios::~TFormUsuarios()
{
    restorePrevPost();
    dispose();
}

void TFormUsuarios::restorePrevPost()
{
    // FHooked becomes null by itself if the entity is destroyed first, so no handler is written
    // into a dead object. Clearing both members makes a second call do nothing.
    if (FHooked)
        FHooked->Query->beforePost = FPrevPost;
    FHooked = nullptr;
    FPrevPost = nullptr;
}

void TFormUsuarios::SetDataEntity(TDataEntity *Entity)
{
    // Must precede the new hook: if the same entity were set twice without it, FPrevPost would
    // hold this window's own handler and a post would call itself without end.
    restorePrevPost();
    TDEBaseForm::SetDataEntity(Entity);
    if (!Entity)
        return;
    FPrevPost = Entity->Query->beforePost;
    FHooked = Entity;
    Entity->Query->beforePost = [this](tolvana::data::Dataset &ds) { QueryBeforePost(ds); };
}

void TFormUsuarios::QueryBeforePost(tolvana::data::Dataset &DataSet)
{
    // The confirmation compares the texts typed: the entity stores the password afterwards.
    tolvana::data::Field *clave = DataSet.fieldByName(QStringLiteral("clave"));
    const bool nueva = DataSet.state() == tolvana::data::DatasetState::Insert ||
                       clave->value() != clave->oldValue();
    // An empty password is the entity's to refuse, with its own message.
    if (nueva && !clave->asString().isEmpty()) {
        TFormConfirmarClave confirmar(this);
        bool aceptada = false;
        const QString segunda = confirmar.obtenerClave(&aceptada);
        // Cancelling the second prompt is treated like a mismatch: the post is aborted and the
        // earlier handler is not reached.
        if (!aceptada || segunda != clave->asString()) {
            MessageDlg(RS_CONFIRMACION, mtError, mbOK);
            throw tolvana::data::Abort();
        }
    }
    if (FPrevPost)
        FPrevPost(DataSet);
}
