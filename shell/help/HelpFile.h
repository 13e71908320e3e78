#pragma once

#include <QString>

namespace tolvana::shell {

// "Ayuda/" + the file name up to and including its first "." + "chm"; a name without a "." (the
// program "tolvana") takes its whole name + ".chm". Any folder of the given name is left out.
QString helpFileRelativeName(const QString &fileName);

// The full name of the help file of a program or module file: in the program's folder when it is
// there, otherwise in the users folder, whose "Ayuda/" is then made so that a download can land
// there. Both folders end with "/".
QString GetHelpFileName(const QString &fileName, const QString &programFolder,
                        const QString &usersFolder);

} // namespace tolvana::shell
