/*
 * Shows a modal error dialog and, if the user agrees, hands a mail link with the error details to
 * a mail opener. The askToSend() method captures the call stack, runs the dialog and then passes
 * the pieces through ComposeBody() and MailLink(). The buttons merely record the choice in a flag
 * and end the modal loop, apart from Quit, which also asks the application to end. Lengths are
 * counted in percent-encoded characters, as that is the form the link carries. When space is short
 * the call stack is cut first.
 */
#include "windows/WNDReportIssue.h"

#include "app/RuntimeExceptionPlus.h"
#include "app/ui/AppQuit.h"
#include "app/ui/AppShell.h"
#include "controls/LinkText.h"
#include "framework/EventGuard.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "framework/ui/TabOrder.h"
#include "windows/CallStack.h"
#include "windows/MakerLinks.h"
#include "windows/SecondaryWindows.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QStyle>
#include <QSysInfo>

using namespace Qt::StringLiterals;

namespace {

const QString CR = u"\r"_s;

// The static sits inside the function, so it exists from first use on, whatever the start-up
// order. It starts empty, which makes askToSend() use the desktop's own service.
std::function<void(const QUrl &)> &mailOpener()
{
    static std::function<void(const QUrl &)> opener;
    return opener;
}

// The processor's architecture and, where the kernel tells it, its model name.
QString processor()
{
    QString name;
    QFile cpuinfo(u"/proc/cpuinfo"_s);
    if (cpuinfo.open(QIODevice::ReadOnly)) {
        // The first matching line is enough, since the file repeats its entries for each
        // processor; 64 KiB bounds the read. Without a match only the architecture is reported.
        for (const QByteArray &line : cpuinfo.read(64 * 1024).split('\n')) {
            if (line.startsWith("model name")) {
                name = QString::fromUtf8(line.mid(line.indexOf(':') + 1)).trimmed();
                break;
            }
        }
    }
    const QString architecture = QSysInfo::currentCpuArchitecture();
    return name.isEmpty() ? architecture : architecture + u", "_s + name;
}

QString systemVersion()
{
    return QSysInfo::prettyProductName() + u" ("_s + QSysInfo::kernelType() + u' ' + QSysInfo::kernelVersion() + u')';
}

// Letters and digits cost one character and every other UTF-8 byte three, so "a b" counts as 5.
int encodedLength(const QString &text)
{
    return int(WNDReportIssue::encodeURL(text).size());
}

// The longest start of `text` whose encoded form has at most `budget` characters.
QString cutToFit(const QString &text, int budget)
{
    int used = 0;
    qsizetype end = 0;
    while (end < text.size()) {
        // A surrogate pair is taken as one step, since half of it would not encode to a valid
        // character. With a budget of 10, "aéé" costs 1, then 6, then 6 again: the third step
        // would reach 13, so "aé" is returned.
        const qsizetype step = text.at(end).isHighSurrogate() && end + 1 < text.size() ? 2 : 1;
        const int cost = encodedLength(text.mid(end, step));
        if (used + cost > budget)
            break;
        used += cost;
        end += step;
    }
    return text.left(end);
}

} // namespace

WNDReportIssue::WNDReportIssue(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Report Issue"));
    setModal(true);
    setFixedSize(488, 316);

    iconCanvas = new QLabel(this);
    iconCanvas->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(32, 32));
    iconCanvas->setFixedSize(32, 32);
    StaticText1 = new QLabel(
        tr("An error occurred while trying to perform the operation. You can send a detailed report by email to "
           "Kestrane Software so that we can fix this issue for you as soon as possible. Don't worry, no data has "
           "been lost and you should be able to continue using the software without problems."),
        this);
    StaticText1->setWordWrap(true);
    StaticText2 = new QLabel(tr("Please describe what you were doing to lead to this error:"), this);
    bodyFld = new QPlainTextEdit(this);
    bodyFld->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab moves on to the next control instead of entering a tab into the description.
    bodyFld->setTabChangesFocus(true);
    cancel = new QPushButton(tr("Cancel"), this);
    ok = new QPushButton(tr("E-mail Report"), this);
    ok->setDefault(true);
    StaticText3 = new LinkText(tr("Click here for troubleshooting help"), this);
    SecondaryWindows::UseSmallFont(StaticText3);
    StaticText3->sURL(MakerLinks::TechSupportPage());
    PushButton1 = new QPushButton(tr("Quit"), this);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(27, 14, 20, 20);
    grid->setHorizontalSpacing(8);
    grid->addWidget(iconCanvas, 0, 0, Qt::AlignTop);
    grid->addWidget(StaticText1, 0, 1, 1, 4);
    grid->addWidget(StaticText2, 1, 0, 1, 5);
    grid->addWidget(bodyFld, 2, 0, 1, 5);
    grid->addWidget(StaticText3, 3, 0, 1, 5);
    grid->addWidget(PushButton1, 4, 0, 1, 2, Qt::AlignLeft);
    grid->addWidget(cancel, 4, 3);
    grid->addWidget(ok, 4, 4);
    grid->setColumnStretch(2, 1);
    TabOrder::SetReadingOrder(this);
    grid->setRowStretch(2, 1);

    connect(cancel, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { cancel_Action(); }); });
    connect(ok, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { ok_Action(); }); });
    connect(PushButton1, &QPushButton::clicked, this, [this] { EventGuard::Run([this] { PushButton1_Action(); }); });
}

// Replaces the way links are opened for all later reports; an empty function brings back the
// desktop service.
void WNDReportIssue::SetMailOpener(std::function<void(const QUrl &)> opener)
{
    mailOpener() = std::move(opener);
}

void WNDReportIssue::cancel_Action()
{
    m_okayToSend = false;
    // Calls done() and not reject(), because reject() is overridden to call this method and would
    // recurse.
    done(Rejected);
}

void WNDReportIssue::ok_Action()
{
    m_okayToSend = true;
    done(Accepted);
}

void WNDReportIssue::reject()
{
    // The close box and Escape send nothing.
    cancel_Action();
}

void WNDReportIssue::PushButton1_Action()
{
    m_okayToSend = false;
    // Ends the dialog before asking to quit, so that exec() can return; with the flag false,
    // askToSend() then sends nothing.
    done(Rejected);
    AppQuit::Request();
}

void WNDReportIssue::askToSend(const RuntimeException &e)
{
    askToSend(e, QString());
}

void WNDReportIssue::askToSend(const RuntimeException &e, const QString &location)
{
    // Taken now, while the frames that led here still exist.
    const QStringList callStack = CallStack::Current();
    const QString recipient = MakerLinks::SupportAddress();
    // Reads like "app 1.0 bug report" for an executable named app at version 1.0.
    const QString subject = QFileInfo(QCoreApplication::applicationFilePath()).fileName() + u' ' +
        QCoreApplication::applicationVersion() + u" bug report"_s;
    exec();
    if (m_okayToSend) {
        // The description is read only now, after exec(), when the user has finished typing.
        const QUrl link = MailLink(recipient, subject, ComposeBody(e, location, callStack, bodyFld->toPlainText()));
        if (mailOpener())
            mailOpener()(link);
        else
            QDesktopServices::openUrl(link);
    }
    close();
}

QString WNDReportIssue::encodeURL(const QString &text)
{
    static const char hex[] = "0123456789ABCDEF";
    QString encoded;
    const QByteArray bytes = text.toUtf8();
    encoded.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        // A plain char may be negative for bytes above 127, and shifting that would index outside
        // the hex table.
        const auto byte = static_cast<unsigned char>(c);
        // Anything but ASCII letters and digits is escaped, punctuation included: "é/" becomes
        // "%C3%A9%2F".
        if ((byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') || (byte >= '0' && byte <= '9')) {
            encoded += QLatin1Char(c);
        } else {
            encoded += u'%';
            encoded += QLatin1Char(hex[byte >> 4]);
            encoded += QLatin1Char(hex[byte & 0xF]);
        }
    }
    return encoded;
}

// Masks two forms. In a URL with user name and password, the part between the colon and the @
// becomes "***", while name and host stay readable. After the word PASS, in upper or lower case,
// the rest of that line is replaced; following lines are kept.
QString WNDReportIssue::RemoveSecrets(const QString &text)
{
    static const QRegularExpression urlPassword(u"([A-Za-z][A-Za-z0-9+.-]*://[^\\s/:@]*):[^\\s/@]*@"_s);
    static const QRegularExpression ftpPass(u"\\bPASS [^\\r\\n]*"_s, QRegularExpression::CaseInsensitiveOption);
    QString clean = text;
    clean.replace(urlPassword, u"\\1:***@"_s);
    clean.replace(ftpPass, u"PASS ***"_s);
    return clean;
}

QString WNDReportIssue::ComposeBody(const RuntimeException &e, const QString &location, const QStringList &callStack,
                                    const QString &description)
{
    const QString eol = Text::EndOfLine;
    const QString head = u"Issue: RUNTIME EXC:"_s + RuntimeExceptionPlus::type(e) + CR +
        RemoveSecrets(RuntimeExceptionPlus::stackTrace(e)) + eol + u"- QV:"_s + eol;
    QString tail = CR + u"Message: "_s + RemoveSecrets(e.Message()) + CR + u"Location: "_s + location + CR + CR +
        u"Build Date: "_s + QLocale().toString(AppShell::BuildDate(), QLocale::LongFormat) + CR;
    tail += u"OS: "_s + systemVersion() + CR;
    tail += u"CPU: "_s + processor() + CR;
    tail += CR + u"Description: "_s + description;

    // The link also holds "mailto:", the address and the subject; keep a margin for them.
    const int budget = kMaxMailLink - 400;
    // The head and the tail, which holds the user's description, are charged first; the call stack
    // gets what remains.
    const int fixed = encodedLength(head) + encodedLength(tail);
    QStringList kept;
    int used = fixed;
    for (qsizetype i = 0; i < callStack.size(); ++i) {
        const int cost = encodedLength(callStack.at(i) + eol);
        const QString marker = u"[call stack cut here: %1 more frames]"_s.arg(callStack.size() - i);
        const bool last = i + 1 == callStack.size();
        // Every frame but the last must also leave room for the cut marker. With 250 characters
        // left and three frames of 100, the first fits (100 + 54 for the marker), the second does
        // not (200 + 54), so one frame and "2 more frames" are kept. With 300 left all three fit,
        // as the last needs no marker.
        if (used + cost + (last ? 0 : encodedLength(marker)) > budget) {
            kept.append(marker);
            break;
        }
        kept.append(callStack.at(i));
        used += cost;
    }
    QString body = head + kept.join(eol) + tail;
    // Reached when head and tail alone leave too little room. The marker is paid for out of the
    // budget, and since the start of the text is kept, the end of the description is lost first.
    if (encodedLength(body) > budget) {
        const QString marker = eol + u"[report cut here: too long for a mail link]"_s;
        body = cutToFit(body, budget - encodedLength(marker)) + marker;
    }
    return body;
}

QUrl WNDReportIssue::MailLink(const QString &recipient, const QString &subject, const QString &body)
{
    // Each part is encoded on its own, so an & or ? within the text cannot be taken for a
    // separator of the link. StrictMode makes QUrl take the string as given instead of repairing
    // it.
    return QUrl(u"mailto:"_s + encodeURL(recipient) + u"?subject="_s + encodeURL(subject) + u"&body="_s +
                    encodeURL(body),
                QUrl::StrictMode);
}
