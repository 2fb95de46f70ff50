#pragma once

#include "zip/entries/SeqDataOutputStream.h"

#include <QString>

// The resource-fork sink of an extracted file: the fork is collected and stored as the file's
// "user.com.apple.ResourceFork" attribute when the sink closes. Where the file system refuses the
// attribute the fork is left out (with a debug-log line) and the file still counts as written.
class RsrcForkWriter : public SeqDataOutputStream
{
public:
    // On an open file descriptor (not owned); `path` names the file in the log.
    RsrcForkWriter(int fd, const QString &path);
    ~RsrcForkWriter() override;

    void ClearError() override { m_errCode = 0; }
    bool Close() override;
    bool Flush() override;
    void GetErrorDescription(int &code, QString &text) const override;
    bool Open() override;
    bool Skip(uint64_t count) override;
    bool Write(const QByteArray &data) override;
    void PreAllocate(uint64_t) override { }

    // Whether the last close stored the fork (false when it was left out or empty).
    bool Stored() const { return m_stored; }

private:
    int m_fd;
    QString m_path;
    QByteArray m_fork;
    bool m_open = false;
    bool m_stored = false;
    int m_errCode = 0;
};
