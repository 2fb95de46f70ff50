#pragma once

#include "framework/FolderItem.h"
#include "ftp/FTPCommand.h"

#include <QByteArray>
#include <QFile>
#include <QSaveFile>

#include <memory>

// A transfer command (RETR, STOR, APPE, LIST) with what its data connection needs.
class FTPTransfer : public FTPCommand
{
public:
    using FTPCommand::FTPCommand;
    ~FTPTransfer() override;

    bool Upload() const { return myUpload; }
    const FolderItem &File() const { return myFile; }
    const QByteArray &Data() const { return myData; }
    void SetFile(const FolderItem &file);
    void SetData(const QByteArray &data);
    void SetUpload(bool upload) { myUpload = upload; }
    bool UsingFile() const { return !myFile.IsNil(); }
    bool IsText() const { return !myBinary; }
    void SetIsText(bool isText);
    qint64 Offset() const { return myOffset; }
    void SetOffset(qint64 offset) { myOffset = offset; }

    // A download goes to a temporary file next to the local file and replaces it only through
    // CommitDownload, once the server confirmed the transfer. A resumed download starts from a
    // copy of the local file.
    void SetResume(bool resume) { m_resume = resume; }
    bool OpenDownload();
    bool WriteDownload(const QByteArray &bytes);
    bool CommitDownload();
    bool DownloadOpened() const { return m_saveFile != nullptr; }

    // Opens the local file of an upload for reading, before the transfer command goes out: without
    // blocking (a FIFO would wait for a writer for ever), and only when it is a regular file once
    // open. False, with LocalError naming the file and the reason, when it cannot be sent.
    bool OpenSource();
    // The opened local file; null before OpenSource succeeded.
    QFile *Source() const { return m_source.get(); }
    qint64 SourceSize() const;

    // A local read or write failed; the action fails with this text whatever the server says.
    const QString &LocalError() const { return m_localError; }
    void SetLocalError(const QString &error);

private:
    FolderItem myFile;
    bool myUpload = false;
    QByteArray myData;
    bool myBinary = false;
    bool myModeSet = false;
    qint64 myOffset = 0;
    std::unique_ptr<QSaveFile> m_saveFile;
    std::unique_ptr<QFile> m_source;
    QString m_localError;
    bool m_resume = false;
};

using FTPTransferPtr = std::shared_ptr<FTPTransfer>;
