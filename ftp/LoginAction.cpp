/*
 * Runs the login as a chain of states, each reply choosing the next command. A secure login goes
 * through AUTH, PBSZ and PROT before USER, so that the name and password travel encrypted; a plain
 * one starts at USER. PASS and PWD follow, and the login is marked as done after the reply to PWD.
 * Whether data connections are encrypted is recorded in the FTPStatus along the way.
 */
#include "ftp/LoginAction.h"

#include "app/RuntimeExceptionPlus.h"

using namespace Qt::StringLiterals;

LoginAction::LoginAction(const QString &user, const QString &password, bool secure)
    : myUser(user)
    , myPass(password)
    , mySecure(secure)
{
}

void LoginAction::Initialize()
{
    SetName(u"LOGIN"_s);
    SetTask(u"Logging In..."_s);
}

FTPCommandPtr LoginAction::SendCommand(FTPStatus &status, QString &message)
{
    // A session already logged in is reset with REIN first, and its flag is cleared before the
    // command goes out. Otherwise there is no command to send here, and the exchange begins in
    // GotResponse while the state is still empty.
    if (status.LoggedIn()) {
        status.SetLoggedIn(false);
        message = u"Initializing session"_s;
        return std::make_shared<FTPCommand>(u"REIN"_s);
    }
    return nullptr;
}

// The common entry to the user name step, reached directly, after PROT P or after PROT C.
FTPCommandPtr LoginAction::UserCommand(QString &message)
{
    SetState(u"USER"_s);
    message = u"Sending Username"_s;
    return std::make_shared<FTPCommand>(u"USER"_s, myUser);
}

bool LoginAction::GotResponse(FTPStatus &status, const FTPCommandPtr &, const FTPResponsePtr &response,
                              FTPCommandPtr &nextCommand, QString &message)
{
    // A missing response counts as code 0, which the first step accepts because it does not look
    // at the code.
    const int code = response ? response->Code() : 0;
    const QString state = State();
    if (state.isEmpty()) {
        if (mySecure) {
            SetState(u"AUTH"_s);
            message = u"Securing Connection"_s;
            nextCommand = std::make_shared<FTPCommand>(u"AUTH"_s, u"TLS"_s);
        } else {
            nextCommand = UserCommand(message);
        }
        return true;
    }
    if (state == u"AUTH"_s || state == u"PBSZ"_s) {
        // AUTH TLS is accepted with 234 and PBSZ with 200. Any other code ends the login, so a
        // secure login never goes on in the clear.
        if (code != (state == u"AUTH"_s ? 234 : 200)) {
            SetFailed(true);
            return false;
        }
        message = u"Securing Connection"_s;
        if (state == u"AUTH"_s) {
            SetState(u"PBSZ"_s);
            nextCommand = std::make_shared<FTPCommand>(u"PBSZ"_s, 0);
        } else {
            // Data connections are encrypted as well whenever the server allows it.
            SetState(u"PROT"_s);
            nextCommand = std::make_shared<FTPCommand>(u"PROT"_s, u"P"_s);
        }
        return true;
    }
    if (state == u"PROT"_s) {
        if (code == 200) {
            status.SetDataProtected(true);
            nextCommand = UserCommand(message);
            return true;
        }
        RuntimeExceptionPlus::DebugLog(u"LoginAction: the server refused PROT P: "_s + response->Text());
        // Refusing PROT P is not fatal: the control connection stays encrypted, and PROT C asks
        // for clear data connections. Only if that is refused too does the login fail.
        SetState(u"PROTC"_s);
        message = u"Server refused encrypted data connections; data travels unencrypted"_s;
        nextCommand = std::make_shared<FTPCommand>(u"PROT"_s, u"C"_s);
        return true;
    }
    if (state == u"PROTC"_s) {
        if (code != 200) {
            SetFailed(true);
            return false;
        }
        status.SetDataProtected(false);
        nextCommand = UserCommand(message);
        return true;
    }
    if (state == u"USER"_s) {
        if (code == 230)
            return false;
        // 331 asks for the password. Other codes fail, including 332, which wants an account as
        // well.
        if (code != 331) {
            SetFailed(true);
            return false;
        }
        SetState(u"PASS"_s);
        message = u"Sending Password"_s;
        nextCommand = std::make_shared<FTPCommand>(u"PASS"_s, myPass);
        return true;
    }
    if (state == u"PASS"_s) {
        if (code != 230) {
            SetFailed(true);
            return false;
        }
        SetState(u"PWD"_s);
        message = u"Getting Directory"_s;
        nextCommand = std::make_shared<FTPCommand>(u"PWD"_s);
        return true;
    }
    // The reply to PWD, whatever its code.
    status.SetLoggedIn(true);
    return false;
}
