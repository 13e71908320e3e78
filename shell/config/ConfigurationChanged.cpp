#include "shell/config/ConfigurationChanged.h"

#include "frames/RichEditDefaults.h"
#include "shell/config/ConfiguracionForm.h"
#include "shell/config/QDatabase.h"
#include "shell/config/ShellSeams.h"

#include <QCheckBox>
#include <QLineEdit>

void ConfigurationChanged(TConfiguracionForm &Form)
{
    SetShowFrameToolbar(Form.CBBarraTexto->isChecked());

    const TWindowSettings &windows = windowSettings();
    if (windows.setMenuVisible)
        windows.setMenuVisible(Form.CBMenu->isChecked());
    if (windows.setToolbarVisible)
        windows.setToolbarVisible(Form.CBBarra->isChecked());
    if (windows.setButtonsVisible)
        windows.setButtonsVisible(Form.CBBotones->isChecked());
    if (windows.setHighlight)
        windows.setHighlight(Form.CBResaltar->isChecked() ? Form.highlightColour()
                                                          : tolvana::ui::Colour::none());

    TRichEditDefaultFont &font = DefaultFont();
    font.SetUseIt(Form.CBFuente->isChecked());
    static_cast<QFont &>(font) = Form.fieldFont();
    font.SetColor(Form.fieldFontColour());

    if (TDataBase *module = DataBase(); module && module->DatabaseName() != Form.Edit1->text())
        module->SetDBName(Form.Edit1->text());
}
