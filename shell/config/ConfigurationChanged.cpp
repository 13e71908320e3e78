/*
 * Pushes the configuration dialog's widget states into the live objects that use them, reading the
 * dialog without changing its widgets here. The display settings go first and the database last.
 */
#include "shell/config/ConfigurationChanged.h"

#include "frames/RichEditDefaults.h"
#include "shell/config/ConfiguracionForm.h"
#include "shell/config/QDatabase.h"
#include "visual/window/FormBroker.h"

#include <QCheckBox>
#include <QLineEdit>

void ConfigurationChanged(TConfiguracionForm &Form)
{
    SetShowFrameToolbar(Form.CBBarraTexto->isChecked());

    TDEFormBroker *windows = FormBroker();
    windows->SetMVisible(Form.CBMenu->isChecked());
    windows->SetTVisible(Form.CBBarra->isChecked());
    windows->SetBVisible(Form.CBBotones->isChecked());
    // An unticked box passes the none colour, whatever colour the dialog still holds.
    windows->SetHighlights(Form.CBResaltar->isChecked() ? Form.highlightColour()
                                                        : tolvana::ui::Colour::none());

    TRichEditDefaultFont &font = DefaultFont();
    font.SetUseIt(Form.CBFuente->isChecked());
    // The cast assigns the QFont part alone, leaving the use flag and colour to their own setters.
    static_cast<QFont &>(font) = Form.fieldFont();
    font.SetColor(Form.fieldFontColour());

    if (TDataBase *module = DataBase(); module && module->DatabaseName() != Form.Edit1->text())
        module->SetDBName(Form.Edit1->text());
}
