#include "update/ui/WNDDownloadUpdate.h"

#include "app/FileCommands.h"
#include "app/UpdateTexts.h"
#include "controls/cAppIconAnySize.h"
#include "framework/Alerts.h"
#include "framework/Date.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"
#include "update/CheckVersionStrings.h"
#include "update/UpdateInstaller.h"
#include "update/ui/UpdateUI.h"

#include <QCloseEvent>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardPaths>
#include <QUrl>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

QString WNDDownloadUpdate::TitleNamingTheAppOnce(QString title)
{
    // The desktop adds the application's name after a title that does not end with it, so the name
    // is written into the title only where it ends it: points after it go, and a name inside the
    // sentence is left to the desktop.
    QString name = QGuiApplication::applicationDisplayName();
    if (name.isEmpty())
        name = u"Pagelark"_s;
    const qsizetype at = title.indexOf(u"^0"_s);
    if (at < 0)
        return title;
    const QString after = title.mid(at + 2);
    if (std::all_of(after.begin(), after.end(), [](QChar c) { return c.isPunct() || c.isSpace(); }))
        return (title.left(at) + name).trimmed();
    return title.remove(u"^0"_s).simplified();
}

namespace {
QPointer<WNDDownloadUpdate> g_window;

bool IsHttps(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(u"https"_s, Qt::CaseInsensitive) == 0 && !url.host().isEmpty();
}

QString NotHttps()
{
    return QCoreApplication::translate("WNDDownloadUpdate", "The update's address is not a secure (https) address.");
}

QString StatusText(int status)
{
    return QCoreApplication::translate("WNDDownloadUpdate", "The server answered with status %1.").arg(status);
}

bool IsRedirect(int status)
{
    return status == 300 || status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}
} // namespace

WNDDownloadUpdate *WNDDownloadUpdate::Instance()
{
    if (!g_window) {
        g_window = new WNDDownloadUpdate;
        g_window->show();
    }
    return g_window;
}

WNDDownloadUpdate *WNDDownloadUpdate::Existing()
{
    return g_window;
}

WNDDownloadUpdate::WNDDownloadUpdate(QWidget *parent)
    : WindowMenuWindow(parent)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(TitleNamingTheAppOnce(CheckVersionStrings::kUpdatingApp()));
    // No close box: the user leaves through the button.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowMinimizeButtonHint);
    cAppIcon1 = new cAppIconAnySize(this);
    cAppIcon1->setFixedSize(64, 64);
    TXTLabel = new QLabel(CheckVersionStrings::kDownloadingUpdate(), this);
    QFont bold = TXTLabel->font();
    bold.setBold(true);
    TXTLabel->setFont(bold);
    PBTransfer = new QProgressBar(this);
    PBTransfer->setRange(0, 100);
    PBTransfer->setValue(0);
    PBTransfer->setTextVisible(false);
    txtTransfer = new QLabel(u"0b of 0b"_s, this);
    // Room for the widest count, in the window's own font and language, wider than any update.
    txtTransfer->setMinimumWidth(
        txtTransfer->fontMetrics().horizontalAdvance(u"9999.99 MB "_s + CheckVersionStrings::kOf() + u" 9999.99 MB"_s));
    PBMainButton = new QPushButton(CheckVersionStrings::kcancel(), this);

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(20, 14, 20, 14);
    grid->setHorizontalSpacing(29);
    grid->addWidget(cAppIcon1, 0, 0, 3, 1, Qt::AlignTop);
    grid->addWidget(TXTLabel, 0, 1);
    grid->addWidget(PBTransfer, 1, 1);
    auto *bottom = new QHBoxLayout;
    bottom->setSpacing(12);
    bottom->addWidget(txtTransfer, 1);
    bottom->addWidget(PBMainButton, 0, Qt::AlignRight);
    grid->addLayout(bottom, 2, 1);
    grid->setColumnStretch(1, 1);
    // Its usual size, or wider where the count needs it.
    setFixedSize(minimumSizeHint().expandedTo(QSize(379, 111)));

    connect(PBMainButton, &QPushButton::clicked, this, [this] { PBMainButton_Action(); });
    HTTPGetFile.onReceiveProgress = [this](qint64 received, qint64 total, const QByteArray &) {
        HTTPGetFile_ReceiveProgress(received, total);
    };
    HTTPGetFile.SetMaximumSize(UpdateInstaller::kLargestUpdate);
    HTTPGetFile.onDownloadComplete = [this](const QString &url, int status, const InternetHeaders &headers,
                                            const FolderItem &file) {
        HTTPGetFile_DownloadComplete(url, status, headers, file);
    };
    HTTPGetFile.onPageReceived = [this](const QString &url, int status, const InternetHeaders &headers,
                                        const QByteArray &content) {
        HTTPGetFile_PageReceived(url, status, headers, content);
    };
    HTTPGetFile.onTimedOut = [this] { HTTPGetFile_TimedOut(); };
    HTTPGetFile.onError = [this](int code) { HTTPGetFile_Error(code); };

    // Carried for its handlers and never started: nothing downloaded is handed to a program.
    connect(&ShellExtract, &QProcess::readyRead, this, [this] { ShellExtract_DataAvailable(); });
    connect(&ShellExtract, &QProcess::finished, this, [this] { ShellExtract_Completed(); });
}

WNDDownloadUpdate::~WNDDownloadUpdate()
{
    stop();
}

void WNDDownloadUpdate::stop()
{
    m_closed = true;
    HTTPGetFile.CloseSafely();
    if (m_installer)
        m_installer->Cancel(); // it removes the download when it ends uninstalled
    else
        discardDownload();
}

void WNDDownloadUpdate::discardDownload()
{
    // A download that was refused, cut short or left unfinished is of no use and must not be run
    // by hand; only one handed to the user stays.
    if (m_keepDownload)
        m_run.Keep();
    else
        m_run.Remove();
}

void WNDDownloadUpdate::closeEvent(QCloseEvent *event)
{
    stop();
    WindowMenuWindow::closeEvent(event);
}

void WNDDownloadUpdate::GetFile(const QString &url, const QString &moreInfoURL, const QString &signature,
                                const QString &version)
{
    downloadURL = moreInfoURL;
    m_signature = signature;
    m_version = version;
    m_redirects = 0;
    if (url.isEmpty())
        return;
    const QUrl address(url);
    if (!IsHttps(address)) {
        fail(NotHttps());
        return;
    }
    QString unwritable;
    const FolderItem folder = DownloadFolder(unwritable);
    if (folder.IsNil()) {
        fail(unwritable);
        return;
    }
    // A folder of this download's own: another run's clean-up never meets its file.
    m_run = UpdateRunFolder::Make(folder.Path(), UpdateInstaller::DownloadPrefix());
    if (m_run.IsNil()) {
        // A disk full to the last block or file has no room for the folder either.
        const int error = errno;
        fail(error == ENOSPC || error == EDQUOT
                 ? WNDDownloadUpdateTexts::kDownloadNoSpace().replace(u"^0"_s, folder.Path())
                 : WNDDownloadUpdateTexts::kDownloadFolderNotWritable().replace(u"^0"_s, folder.Path()));
        return;
    }
    m_folder = m_run.Folder();
    request(address, true);
}

void WNDDownloadUpdate::request(const QUrl &url, bool toFile)
{
    // The file is named after the path of the address that answers: a query string must not decide
    // what is done with it.
    if (toFile)
        DownloadedFile =
            m_folder.Child(QCoreApplication::applicationName().replace(u'/', u'-') + u' ' +
                           CheckVersionStrings::kDownload() + u'.' + FileCommands::ExtractExtension(url.fileName()));
    m_started = true;
    HTTPGetFile.Get(url.toString(), toFile ? DownloadedFile : FolderItem(), kConnectTimeOut);
}

bool WNDDownloadUpdate::followRedirect(const QString &url, int status, const InternetHeaders &headers, bool toFile)
{
    if (!IsRedirect(status))
        return false;
    const QUrl next = QUrl(url).resolved(QUrl(headers.Lookup(u"Location"_s, QString())));
    if (++m_redirects > kMostRedirects || !IsHttps(next)) {
        fail(NotHttps());
        return true;
    }
    if (toFile)
        QFile::remove(DownloadedFile.Path());
    request(next, toFile);
    return true;
}

void WNDDownloadUpdate::HTTPGetFile_ReceiveProgress(qint64 received, qint64 total)
{
    if (m_closed || m_unpacking)
        return;
    showProgress(received, total);
}

void WNDDownloadUpdate::showProgress(qint64 done, qint64 total)
{
    if (total > 0) {
        PBTransfer->setRange(0, 1000);
        PBTransfer->setValue(int(qMin<qint64>(1000, done * 1000 / total)));
    }
    txtTransfer->setText(FileCommands::FormatFileSize(double(done)) + u' ' + CheckVersionStrings::kOf() + u' ' +
                         FileCommands::FormatFileSize(double(total)));
}

void WNDDownloadUpdate::startUnpacking()
{
    // One text while unpacking; the bar and the count follow the unpacking from its first report.
    m_unpacking = true;
    TXTLabel->setText(CheckVersionStrings::kExtractingUpdate());
    PBTransfer->setRange(0, 0);
    txtTransfer->clear();
}

void WNDDownloadUpdate::HTTPGetFile_DownloadComplete(const QString &url, int status, const InternetHeaders &headers,
                                                     const FolderItem &file)
{
    if (m_closed || followRedirect(url, status, headers, true))
        return;
    if (status >= 400 || status < 200) {
        QFile::remove(file.Path());
        fail(StatusText(status));
        return;
    }
    if (!FileCommands::FileIsOK(file)) {
        fail(UpdateTexts::Could_not_find_downloade());
        return;
    }
    // The installer checks an archive's signature itself, once, on the file it then unpacks.
    if (FileCommands::ExtractExtension(file).compare(u"zip"_s, Qt::CaseInsensitive) == 0) {
        startUnpacking();
        UnZip(file);
        return;
    }
    // Nothing downloaded is handed on, not even to the file manager, unless its maker signed it.
    QString reason;
    if (!UpdateInstaller::VerifySignature(file, m_signature, reason)) {
        QFile::remove(file.Path());
        fail(reason);
        return;
    }
    m_keepDownload = true;
    FileCommands::RevealInFinder(file);
    close();
}

void WNDDownloadUpdate::HTTPGetFile_PageReceived(const QString &url, int status, const InternetHeaders &headers,
                                                 const QByteArray &content)
{
    if (m_closed || followRedirect(url, status, headers, false))
        return;
    if (status >= 400 || status < 200) {
        fail(StatusText(status));
        return;
    }
    startUnpacking();
    UnZip(content);
}

void WNDDownloadUpdate::UnZip(const QByteArray &data)
{
    UpdateInstaller *installer = newInstaller();
    QPointer<WNDDownloadUpdate> window(this);
    installer->onFinished = [this, window, installer](bool ok, const QString &reason, const FolderItem &program) {
        const QString archiveError = installer->ArchiveError();
        installer->deleteLater();
        if (!window || m_closed)
            return;
        if (!ok && reason.isEmpty()) {
            // Not an archive at all: the offer first, then what the archive reader found.
            fail(QString());
            Alerts::Inform(UpdateTexts::The_update_could_not_be(), archiveError);
            return;
        }
        installFinished(ok, reason, program);
    };
    installer->Install(data, m_signature, m_version, UpdateUI::Hooks().runningVersion());
}

void WNDDownloadUpdate::UnZip(const FolderItem &file)
{
    UpdateInstaller *installer = newInstaller();
    // The installer removes the download when its run ends, also after the window has gone.
    installer->RemoveWhenDone(std::move(m_run));
    QPointer<WNDDownloadUpdate> window(this);
    installer->onFinished = [this, window, installer](bool ok, const QString &reason, const FolderItem &program) {
        installer->deleteLater();
        if (window && !m_closed)
            installFinished(ok, reason, program);
    };
    installer->Install(file, m_signature, m_version, UpdateUI::Hooks().runningVersion());
}

UpdateInstaller *WNDDownloadUpdate::newInstaller()
{
    // The installer outlives a window closed while it unpacks, and then only cleans up.
    auto *installer = new UpdateInstaller(UpdateUI::Hooks().installation());
    m_installer = installer;
    QPointer<WNDDownloadUpdate> window(this);
    installer->onProgress = [this, window](qint64 done, qint64 total) {
        if (window && !m_closed)
            showProgress(done, total);
    };
    return installer;
}

void WNDDownloadUpdate::installFinished(bool ok, const QString &reason, const FolderItem &program)
{
    if (!ok) {
        fail(reason);
        return;
    }
    m_installed = true;
    UpdateUI::Hooks().setUpdateFile(program);
    showReady();
    show();
    raise();
    activateWindow();
    // Installed, with something left for the user to do (an old copy outside the Trash, a file of
    // theirs that went to the Trash with the old one).
    if (!reason.isEmpty())
        Alerts::Inform(reason, QString(), AlertIcon::Caution, this);
}

void WNDDownloadUpdate::showReady()
{
    PBTransfer->setRange(0, 1);
    PBTransfer->setValue(1);
    // The swap is the installation: what is left is to start the new copy.
    TXTLabel->setText(
        Text::ReplacePlaceholders(UpdateInstallerTexts::kInstalled(), { UpdateInstaller::DisplayName(), m_version }));
    PBMainButton->setText(WNDDownloadUpdateTexts::kRelaunch());
    PBMainButton->setMinimumWidth(165);
    PBMainButton->setDefault(true);
    PBMainButton->setFocus();
    txtTransfer->hide();
}

void WNDDownloadUpdate::HTTPGetFile_TimedOut()
{
    if (m_closed)
        return;
    QFile::remove(DownloadedFile.Path());
    const QString text = CheckVersionStrings::kTimoutWhileDownloading();
    const qsizetype split = text.indexOf(u"\n\n"_s);
    Alerts::Inform(text.left(split), split < 0 ? QString() : text.mid(split + 2), AlertIcon::Caution, this);
    close();
}

void WNDDownloadUpdate::HTTPGetFile_Error(int code)
{
    if (m_closed)
        return;
    QFile::remove(DownloadedFile.Path());
    if (code == ClosableHTTPSocket::kAnswerTooLarge) {
        fail(WNDDownloadUpdateTexts::kDownloadTooLarge());
        return;
    }
    // The download's own folder goes with the run: the user makes room in the one that holds it.
    const QString folder = m_folder.Parent().Path();
    if (code == ClosableHTTPSocket::kDiskFull) {
        fail(WNDDownloadUpdateTexts::kDownloadNoSpace().replace(u"^0"_s, folder));
        return;
    }
    if (code == ClosableHTTPSocket::kWriteFailed) {
        fail(Text::ReplacePlaceholders(WNDDownloadUpdateTexts::kDownloadNotSaved(),
                                       { folder, QString::fromLocal8Bit(std::strerror(HTTPGetFile.WriteError())) }));
        return;
    }
    const QString happened = ClosableHTTPSocket::ErrorText(code);
    fail(!happened.isEmpty()
             ? happened
             : QCoreApplication::translate("WNDDownloadUpdate", "The download failed (network error %1).").arg(code));
}

void WNDDownloadUpdate::ShellExtract_DataAvailable()
{
}

void WNDDownloadUpdate::ShellExtract_Completed()
{
    if (!DownloadedFile.IsNil() && DownloadedFile.Exists() && !FileCommands::MoveToTrash(DownloadedFile)) {
        // The Trash may hold a namesake: try once more under a name of its own, whatever comes of it.
        const FolderItem renamed = DownloadedFile.Parent().Child(DownloadedFile.Name().left(200) +
                                                                 QString::number(Date::NowTotalSeconds(), 'f', 0));
        if (QFile::rename(DownloadedFile.Path(), renamed.Path()))
            FileCommands::MoveToTrash(renamed);
    }
    close();
}

void WNDDownloadUpdate::PBMainButton_Action()
{
    if (PBMainButton->text().compare(CheckVersionStrings::kcancel(), Qt::CaseInsensitive) == 0) {
        stop();
        close();
        return;
    }
    PBMainButton->hide();
    UpdateUI::Hooks().quit();
}

void WNDDownloadUpdate::keyPressEvent(QKeyEvent *event)
{
    if (event->key() != Qt::Key_Escape) {
        WindowMenuWindow::keyPressEvent(event);
        return;
    }
    if (PBMainButton->text().compare(CheckVersionStrings::kcancel(), Qt::CaseInsensitive) == 0)
        PBMainButton_Action();
}

FolderItem WNDDownloadUpdate::DownloadFolder(QString &reason)
{
    reason.clear();
    const QString name = u"Pagelark"_s;
    // Made without an alert of its own: the one alert the user sees names the folder and says what
    // to do.
    int error = FolderItem::NoError;
    QString blocking;
    const FolderItem folder = FileCommands::MakeApplicationTemporaryFolder(name, &error, &blocking);
    if (FileCommands::FileIsOK(folder) && folder.IsFolder() && QFileInfo(folder.Path()).isWritable())
        return folder;
    const QString path = folder.IsNil()
        ? QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation)) + u'/' + name
        : folder.Path();
    // A full disk is no matter of the folder's rights: making room is what helps.
    if (error == FolderItem::NotEnoughMemory) {
        reason = WNDDownloadUpdateTexts::kDownloadNoSpace().replace(u"^0"_s, path);
        return {};
    }
    // Missing and not to be made: the folder that would hold it is the one to put right, or what
    // stands in its way.
    struct stat st = {};
    if (!blocking.isEmpty() && blocking != path && ::stat(QFile::encodeName(blocking).constData(), &st) == 0 &&
        S_ISDIR(st.st_mode))
        reason = Text::ReplacePlaceholders(WNDDownloadUpdateTexts::kDownloadParentNotWritable(), { path, blocking });
    else
        reason =
            WNDDownloadUpdateTexts::kDownloadFolderNotWritable().replace(u"^0"_s, blocking.isEmpty() ? path : blocking);
    return {};
}

void WNDDownloadUpdate::AskDownloadOnline(const QString &productPage, const QString &reason)
{
    AlertRequest request;
    request.message = CheckVersionStrings::kDownloadErrorMessage();
    request.explanation = CheckVersionStrings::kDownloadErrorExplanation() + Text::EndOfLine + Text::EndOfLine + reason;
    request.showCancel = true;
    if (Alerts::Current().Show(request) == AlertButton::Action)
        UpdateUI::Hooks().openInBrowser(productPage);
}

bool WNDDownloadUpdate::TellUnderWay(bool tell, QWidget *parent)
{
    WNDDownloadUpdate *window = g_window;
    if (!window || window->m_closed || window->m_installed || !window->m_started)
        return false;
    if (!tell)
        return true;
    Alerts::Inform(Text::ReplacePlaceholders(WNDDownloadUpdateTexts::kUnderWay(),
                                             { UpdateInstaller::DisplayName(), window->m_version }),
                   WNDDownloadUpdateTexts::kUnderWayExpl(), AlertIcon::Note, parent ? parent : window);
    window->show();
    window->raise();
    window->activateWindow();
    return true;
}

void WNDDownloadUpdate::fail(const QString &reason)
{
    if (m_closed)
        return;
    stop();
    hide();
    AskDownloadOnline(downloadURL, reason);
    close();
}
