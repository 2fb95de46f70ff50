/*
 * Requests a folder listing and turns the reply's data into an FTPListing. SendCommand either
 * lists at once, in the current folder or by path, or enters the folder first; GotResponse then
 * advances by the state, "CWD" or "LIST". It returns true when nextCommand is to be sent and false
 * when the action is over, failed or not. A refused listing by path goes back through CWD once.
 */
#include "ftp/ListAction.h"

#include "app/RuntimeExceptionPlus.h"
#include "ftp/FTPListing.h"
#include "ftp/FTPModule.h"
#include "ftp/FTPTransfer.h"

#include <QStringDecoder>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// One set of limits shared by all ListActions, so a change also affects actions already running,
// which read it when their reply arrives.
ListAction::Limits &CurrentLimits()
{
    static ListAction::Limits limits;
    return limits;
}

} // namespace

const ListAction::Limits &ListAction::ListingLimits()
{
    return CurrentLimits();
}

void ListAction::SetListingLimits(const Limits &limits)
{
    CurrentLimits() = limits;
}

QString ListAction::Folder(const QString &currentDirectory) const
{
    if (!myListed.isEmpty())
        return myListed;
    return myPath.isEmpty() ? currentDirectory : myPath;
}

ListAction::ListAction(const QString &path, bool allFiles)
    : myPath(path)
    , myAll(allFiles)
    , myName(FTPModule::NameFromPath(path))
{
}

void ListAction::Initialize()
{
    SetName(u"LIST"_s);
    SetTask(u"Listing..."_s);
}

FTPCommandPtr ListAction::ListCommand(const QString &path)
{
    // Empty when the command carries no path. This also clears the path of an earlier attempt,
    // which is what keeps GotResponse from falling back to CWD a second time.
    myListed = path;
    QString parameter = myAll ? u"-a"_s : QString();
    // With all files wanted and the path /pub, the parameter becomes "-a /pub"; with neither it
    // stays empty.
    if (!path.isEmpty())
        parameter = parameter.isEmpty() ? path : parameter + u' ' + path;
    myTransfer = std::make_shared<FTPTransfer>(u"LIST"_s, parameter);
    myTransfer->SetUpload(false);
    return myTransfer;
}

QString ListAction::Progress() const
{
    return myName.isEmpty() ? u"Transferring List"_s : u"Transferring "_s + FTPModule::Quote(myName);
}

FTPCommandPtr ListAction::SendCommand(FTPStatus &status, QString &message)
{
    message = Progress();
    if (myPath.isEmpty() || FTPModule::MatchDirectory(myPath, status.CurrentDirectory())) {
        SetState(u"LIST"_s);
        return ListCommand();
    }
    // Absolute, and nothing a server could take for a pattern or split into several arguments
    // (pure-ftpd does both).
    static const QString kPattern = u"*?[]{}~\\"_s;
    // For example, /pub/files qualifies, while "/my files", /pub/[old] and the relative pub/files
    // are entered with CWD instead.
    const bool plain = myPath.startsWith(u'/') &&
        std::none_of(myPath.begin(), myPath.end(), [](QChar c) { return c.isSpace() || kPattern.contains(c); });
    if (myByPath && plain) {
        SetState(u"LIST"_s);
        return ListCommand(myPath);
    }
    return ChangeDirectory(message);
}

FTPCommandPtr ListAction::ChangeDirectory(QString &message)
{
    SetState(u"CWD"_s);
    message = u"Changing Directories"_s;
    return std::make_shared<FTPCommand>(u"CWD"_s, myPath);
}

bool ListAction::GotResponse(FTPStatus &status, const FTPCommandPtr &, const FTPResponsePtr &response,
                             FTPCommandPtr &nextCommand, QString &message)
{
    const int code = response->Code();
    RuntimeExceptionPlus::DebugLog(u"ListAction.GotResponse: State: "_s + State() + u" commandResponse.Code: "_s +
                                   QString::number(code));
    if (State() == u"CWD"_s) {
        if (code != 250) {
            RuntimeExceptionPlus::DebugLog(u"Failed to CWD in ListAction.GotResponse. NewProgress: "_s);
            SetFailed(true);
            return false;
        }
        message = Progress();
        SetState(u"LIST"_s);
        nextCommand = ListCommand();
        return true;
    }
    // Refusals are 4xx and 5xx codes. 421 is left out because the server is closing the
    // connection, and a local error because listing again would not cure it. If LIST /pub gets
    // 550, CWD /pub and a bare LIST follow; another 550 then finds myListed empty and fails below.
    if (!myListed.isEmpty() && code >= 400 && code != 421 && (!myTransfer || myTransfer->LocalError().isEmpty())) {
        // The server would not list a named folder: enter it and list it there.
        nextCommand = ChangeDirectory(message);
        return true;
    }
    // Some servers end a transfer with 250 rather than 226.
    if (code != 226 && code != 250) {
        RuntimeExceptionPlus::DebugLog(u"Failed to LIST in ListAction.GotResponse"_s);
        SetFailed(true);
        return false;
    }
    // Checked even after a success code, since the server cannot know that the local side failed.
    // Code 0 marks a response made here, not one the server sent.
    if (myTransfer && !myTransfer->LocalError().isEmpty()) {
        FailWith(std::make_shared<FTPResponse>(0, myTransfer->LocalError()));
        return false;
    }
    const Limits &limits = ListingLimits();
    const QByteArray &data = response->Data();
    // Reaching a limit exactly is still allowed: with the defaults 100000 line feeds pass and
    // 100001 fail. Nothing is cut short, as a partial listing would look like a folder with fewer
    // files.
    if (data.size() > limits.bytes || data.count('\n') > limits.lines) {
        myExceeded = true;
        const QString what = data.size() > limits.bytes ? QString::number(limits.bytes) + u" bytes"_s
                                                        : QString::number(limits.lines) + u" lines"_s;
        const QString folder = FTPModule::Quote(Folder(status.CurrentDirectory()));
        FailWith(std::make_shared<FTPResponse>(
            0, u"The server's listing of "_s + folder + u" has more than "_s + what + u'.'));
        return false;
    }
    // The decoder follows the login's encoding setting, so this must be set before the reply is
    // handled.
    QStringDecoder decoder(QStringConverter::Encoding(status.Encoding()));
    const QString text = decoder.decode(data);
    const QString folder = myListed.isEmpty() ? status.CurrentDirectory() : myListed;
    SetResult(QVariant::fromValue(std::make_shared<FTPListing>(folder, text)));
    return false;
}
