/*
 * Works out where the help file of a program or module lies, or where a download should put it
 * when neither folder has it.
 */
#include "shell/help/HelpFile.h"

#include <QDir>
#include <QFileInfo>

namespace tolvana::shell {

QString helpFileRelativeName(const QString &fileName)
{
    const QString name = QFileInfo(fileName).fileName();
    // Cutting at the first dot drops all later ones: "/opt/caja.es.exe" gives "Ayuda/caja.chm".
    const qsizetype dot = name.indexOf(u'.');
    const QString stem = dot < 0 ? name + u'.' : name.left(dot + 1);
    return QStringLiteral("Ayuda/") + stem + QStringLiteral("chm");
}

QString GetHelpFileName(const QString &fileName, const QString &programFolder,
                        const QString &usersFolder)
{
    const QString relative = helpFileRelativeName(fileName);
    const QString besideProgram = programFolder + relative;
    if (QFileInfo::exists(besideProgram))
        return besideProgram;
    const QString inUsersFolder = usersFolder + relative;
    if (!QFileInfo::exists(inUsersFolder))
        QDir().mkpath(QFileInfo(inUsersFolder).absolutePath());
    return inUsersFolder;
}

} // namespace tolvana::shell
