#pragma once

class TConfiguracionForm;

// Applies what the configuration dialog holds: the rich-text frames' tool bar and default font,
// the entity windows' menu, tool bar, buttons and highlight, and the database, which is switched
// (and the visible entity windows' data opened again) only when its name changed.
void ConfigurationChanged(TConfiguracionForm &Form);
