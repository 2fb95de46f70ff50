#pragma once

#include "tests/ftp/PureFtpdServer.h"

#include <QStandardPaths>
#include <QString>

#include <cstdio>

// What lftp is set to, so that it does the same work per file as our upload: it sends the file and
// neither sets its permissions (no SITE CHMOD: give "mirror" --no-perms too) nor its modification
// time afterwards (MFMT, SITE UTIME; lftp sends MFMT whenever FEAT offers it, so FEAT is not asked),
// and sends no PRET; it takes the server's times from the folder listings, as a publish does, not
// from an MDTM per file.
inline QString LftpSameWorkSettings()
{
    return QStringLiteral("set ftp:use-feat no; set ftp:use-pret no; set ftp:use-site-utime no; "
                          "set ftp:use-site-utime2 no; set ftp:use-mdtm-overloaded no; set ftp:use-mdtm no; ");
}

// The FTP benchmarks compare against lftp on a pure-ftpd of their own: checks both are installed and
// starts the server, saying what is missing on stderr.
inline bool StartServerForLftp(PureFtpdServer &server)
{
    if (const QString missing = PureFtpdServer::Missing(); !missing.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(missing));
        return false;
    }
    if (QStandardPaths::findExecutable(QStringLiteral("lftp")).isEmpty()) {
        std::fprintf(stderr, "lftp is not installed (apt-get install lftp)\n");
        return false;
    }
    if (const QString error = server.Start(); !error.isEmpty()) {
        std::fprintf(stderr, "server: %s\n", qPrintable(error));
        return false;
    }
    return true;
}
