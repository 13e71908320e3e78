#pragma once

#include <QString>

// The database the configuration dialog stores under "DB", from what its field holds or the file
// the user chose. A file of the databases folder with the ".fdb" extension goes by its bare name
// (the name its stored credentials are kept under); any other file keeps its whole path, and a
// server's database ("host:path") stays as it is. A bare name loses an ".fdb" it was typed with.
// A bare ".gdb" name is a file of the databases folder, so it takes that folder's path: the
// connection would otherwise look for "name.gdb.fdb".
QString storedDatabaseName(const QString &Field, const QString &DatabasesFolder);
