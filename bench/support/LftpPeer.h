#pragma once

#include "tests/ftp/PureFtpdServer.h"

#include <QStandardPaths>
#include <QString>

#include <cstdio>

// The FTP benchmarks compare against lftp on a pure-ftpd of their own: checks both are installed and
// starts the server, saying what is missing on stderr.
inline bool StartServerForLftp(PureFtpdServer &server)
{
    if (!PureFtpdServer::Available()) {
        std::fprintf(stderr, "pure-ftpd is not installed\n");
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
