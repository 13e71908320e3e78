#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

// The error log "excps.log" in the user's folder: one entry per call, appended, never shown.

// The bytes of one entry: a header line with the date and time, the text, an empty line.
QByteArray formatLogEntry(const QDateTime &When, const QString &Text);
// The text of an entry about an exception: the context, then the exception's message on its own
// line.
QString exceptionLogText(const QString &Context, const QString &Message);

// Appends one entry to Folder + "excps.log" (getUserFolder() when Folder is empty), creating the
// file on the first entry. Any failure is swallowed: logging never fails visibly. Any thread.
void appendLogEntry(const QString &Text, const QString &Folder = QString());
