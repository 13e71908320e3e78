/*
 * Gives amount and percentage fields their UTF-8 labels and display formats.
 */
#include "modules/prestaciones/Importes.h"

#include "platform/data/Field.h"
#include "visual/DisplayFormats.h"

using namespace tolvana;

namespace prestaciones {

void formatoImporte(data::Field &Field, const char *Label)
{
    Field.setDisplayLabel(QString::fromUtf8(Label));
    setCurrencyFormat(Field);
}

void formatoPorcentaje(data::Field &Field, const char *Label)
{
    Field.setDisplayLabel(QString::fromUtf8(Label));
    // The sections serve positive, negative and zero values: 60 reads "60.00%".
    setDisplayFormat(Field, QStringLiteral("##.00%;0;0"));
}

} // namespace prestaciones
