#include "modules/prestaciones/Importes.h"

#include "platform/data/Field.h"
#include "platform/data/FormatSettings.h"

#include <cmath>

using namespace tolvana;

namespace prestaciones {

void formatoImporte(data::Field &Field, const char *Label)
{
    Field.setDisplayLabel(QString::fromUtf8(Label));
    Field.onGetText = [](data::Field &F, QString &Text, bool Display) {
        if (F.isNull())
            Text.clear();
        else if (Display)
            Text = data::formatSettings().formatNumber(
                personas::fromCents(personas::toCents(F.value())), 2);
        else
            Text = F.valueText(F.value(), false);
    };
}

void formatoPorcentaje(data::Field &Field, const char *Label)
{
    Field.setDisplayLabel(QString::fromUtf8(Label));
    Field.onGetText = [](data::Field &F, QString &Text, bool Display) {
        if (F.isNull()) {
            Text.clear();
            return;
        }
        if (!Display) {
            Text = F.valueText(F.value(), false);
            return;
        }
        const personas::Cents hundredths = personas::toCents(F.value());
        if (hundredths > 0)
            Text = data::formatSettings().formatNumber(personas::fromCents(hundredths), 2, false) +
                   QLatin1Char('%');
        else
            Text = data::formatSettings().formatNumber(std::abs(personas::fromCents(hundredths)), 0,
                                                       false);
    };
}

} // namespace prestaciones
