#pragma once

#include "platform/data/Dataset.h"
#include "visual/window/DEBaseForm.h"

class TDECheckBoxFrame;
class TDEDBEditFrame;

// The users window: the login name, the password (shown as "*", confirmed before it is kept) and
// the administrator flag.
class TFormUsuarios : public TDEBaseForm
{
    Q_OBJECT
public:
    explicit TFormUsuarios(QWidget *parent = nullptr);
    // Unbinds while the window is still whole: its handler must not outlive it.
    ~TFormUsuarios() override;
    static QString ClaseEntidad() { return QStringLiteral("Usuario"); }
    QString claseEntidad() const override { return ClaseEntidad(); }

    void SetDataEntity(TDataEntity *Entity) override;

    static const QString RS_CONFIRMACION;

    TDEDBEditFrame *DEDBEditFrame1;     // the password
    TDECheckBoxFrame *DECheckBoxFrame1; // "Administrador"

private:
    void QueryBeforePost(tolvana::data::Dataset &DataSet);
    void restorePrevPost();
    tolvana::data::Dataset::Handler FPrevPost;
    QPointer<TDataEntity> FHooked; // the entity whose handler FPrevPost was
};
