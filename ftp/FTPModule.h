#pragma once

#include "ftp/FTPCommand.h"

#include <QString>
#include <QStringList>

// Remote path arithmetic and the small text helpers of the FTP client. Remote paths compare exactly.
namespace FTPModule {

QString GetBefore(const QString &source, const QString &separator);
QString GetAfter(const QString &source, const QString &separator);
QString Quote(const QString &text);
bool MatchDirectory(const QString &a, const QString &b);
QString FormatBytes(double bytes);
QString ParentDirectory(const QString &path, const QString &current);
QString NameFromPath(const QString &path);
QString RelativeToAbsolute(const QString &base, const QString &path);
QString DirectoryFromResponse(const QString &message);
const QStringList &TextExtensions();
bool IsTextFile(const QString &path);
// Replaces `command` with CWD target when the target is set and differs from the current folder.
bool ChangeDirectories(const QString &target, const QString &current, FTPCommandPtr &command);

} // namespace FTPModule
