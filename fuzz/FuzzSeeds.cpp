/*
 * Gives a fuzz target its seed-writing mode: libFuzzer calls the initializer before the first
 * input, and with a folder set the seeds are written and the process ends without fuzzing.
 */
#include "fuzz/FuzzSeeds.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>

#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    const QByteArray folder = qgetenv("PAGELARK_FUZZ_WRITE_SEEDS");
    if (folder.isEmpty())
        return 0;
    QDir().mkpath(QString::fromLocal8Bit(folder));
    for (const QByteArray &seed : FuzzSeeds()) {
        // Named by content, as libFuzzer names its own finds.
        const QString name = QString::fromLatin1(QCryptographicHash::hash(seed, QCryptographicHash::Sha1).toHex());
        QFile file(QString::fromLocal8Bit(folder) + u'/' + name);
        // A partial write counts as a failure too, so no cut-off seed passes unnoticed.
        if (!file.open(QIODevice::WriteOnly) || file.write(seed) != seed.size()) {
            std::fprintf(stderr, "cannot write the seed %s\n", qPrintable(file.fileName()));
            std::exit(1);
        }
    }
    std::exit(0);
}
