#pragma once

#include "platform/ui/Colour.h"

#include <QByteArray>
#include <QString>

// The stored forms of the shell's settings. Reading never fails: a value that is not of its form
// reads as the key's default.
namespace ShellSettings {

// The keys the configuration dialog and the main window keep.
inline const QString MenuVisible = QStringLiteral("General/MenuVisible");
inline const QString BarraVisible = QStringLiteral("General/BarraVisible");
inline const QString BotonVisible = QStringLiteral("General/BotonVisible");
inline const QString DB = QStringLiteral("DB");
inline const QString Proxy = QStringLiteral("General/Internet/Proxy");
inline const QString ProxyPort = QStringLiteral("General/Internet/ProxyPort");
inline const QString Acceso = QStringLiteral("General/Internet/Acceso");
inline const QString TBATVisible = QStringLiteral("General/TBATVisible");
inline const QString ResaltarDBC = QStringLiteral("General/ResaltarDBC");
inline const QString ResaltarCon = QStringLiteral("General/ResaltarCon");
inline const QString UsarFPO = QStringLiteral("General/UsarFPO");
inline const QString REFPO = QStringLiteral("General/REFPO/");
inline const QString Informes = QStringLiteral("General/Informes/");
inline const QString Personalizada = QStringLiteral("General/Informes/Personalizada");

// "true" / "false" keys: on only for "true" (any letter case).
bool readTrue(const QString &text);
// "true" / "false" keys that are on unless set off: off only for "false" (any letter case).
bool readNotFalse(const QString &text);
QString writeTrueFalse(bool value);
// "-1" / "0" keys, read as any of the platform's boolean texts ("-1", "0", "true", "false", any
// other number for true); anything else is off.
bool readPlatformBoolean(const QString &text);
QString writeMinusOneZero(bool value);
// "0" direct, "1" through the proxy; a non-number reads as 0.
int readAccess(const QString &text);

// A port the proxy can be given: 1 to 65535, or 0 for none (an empty or out-of-range text).
quint16 readPort(const QString &text);

// A colour constant name ("clInfoBk", any letter case), "$" and eight hexadecimal digits, or a
// decimal integer. False, leaving the colour alone, for anything else.
bool readColour(const QString &text, tolvana::ui::Colour &colour);
// The name when the colour has one, else "$" and eight hexadecimal digits.
QString writeColour(tolvana::ui::Colour colour);
// clInfoBk, the highlight's colour when none is stored or it cannot be read.
tolvana::ui::Colour defaultHighlight();

// The custom report header is rich text whose bytes are packed two to a character, the first in
// the low half; one or two zero bytes after the end fill the last character, so B bytes take
// B / 2 + 1 characters. Unpacking gives every character's two bytes, the zeros included.
QString packHeader(const QByteArray &rtf);
QByteArray unpackHeader(const QString &packed);

} // namespace ShellSettings
