/*
 * Keeps the settings in one dictionary in memory and moves it between there and an XML file. Load
 * fills the dictionary, the typed getters and setters work on it, and changes reach the disk when
 * Save runs. All functions share one State, which also remembers where the file was found and
 * whether it must not be overwritten. Load belongs before the first access, because a successful
 * one replaces the whole dictionary with anything set earlier. A file that cannot be used is
 * renamed, or else blocked for Save.
 */
#include "app/Preferences.h"

#include "app/FTPAccounts.h"
#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportManager.h"
#include "app/TransportableBoolean.h"
#include "app/TransportableDouble.h"
#include "app/TransportableInteger.h"
#include "app/TransportableString.h"
#include "framework/Alerts.h"
#include "framework/FileReading.h"
#include "framework/Localized.h"
#include "framework/SafeSave.h"
#include "framework/Text.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace Qt::StringLiterals;

namespace Preferences {

namespace {

// The marks ^0 and ^1 are filled, in that order, from the list passed to
// Text::ReplacePlaceholders, so a changed text must keep their meaning.
PAGELARK_TEXT("Preferences", kCouldNotRead, "Error: Could not read preferences file.")
PAGELARK_TEXT("Preferences", kCouldNotSave, "Error: Could not save preferences file.")
PAGELARK_TEXT("Preferences", kMovedAside, "The file was kept as “^0”; Pagelark starts with its default settings.")
PAGELARK_TEXT("Preferences", kNotMovedAside,
              "The file could not be moved out of the way (^0), so Pagelark will not save its settings over it "
              "until it quits.")
PAGELARK_TEXT("Preferences", kNotSavedOverUnreadable,
              "The settings file could not be read at start-up and is left as it was. Move or repair “^0” to "
              "let Pagelark save its settings again.")

PAGELARK_TEXT("Preferences", kTooLargeToSave,
              "The settings take ^0 MB, more than a settings file may hold (^1 MB), so they were not saved; the "
              "settings file is left as it was.")

const QString kDefaultIdentifier = u"org.pagelark.Pagelark"_s;

struct State
{
    // Null until something is loaded, read or set; Save then has nothing to write.
    std::shared_ptr<TransportableDictionary> dict;
    // Empty means that kDefaultIdentifier applies.
    QString identifier;
    // A file Load could neither read nor move aside: Save must not write over it.
    QString blockedFile;
    // Limits the alert about a blocked file to one until Reset, however often Save is called.
    bool toldBlocked = false;
    // The file Load found: saves go back there, also after an unreadable one was set aside.
    QString loadedFile;
};

State &state()
{
    // Built at the first call. Later access takes no lock, so callers on several threads would
    // have to synchronise themselves.
    static State s;
    return s;
}

bool usableIdentifier(const QString &identifier)
{
    // The identifier becomes a file name: a "/" would lead into another folder, a leading "."
    // would hide the file, and a null character would end the name early in system calls.
    return !identifier.isEmpty() && !identifier.contains(u'/') && !identifier.startsWith(u'.') &&
        !identifier.contains(QChar(0));
}

// Gives the stored item if it has the wanted type, otherwise null. The pointer is borrowed: it
// relies on the dictionary keeping the item alive, so callers copy the Value at once and do not
// hold on to it.
template<typename T> const T *typed(const QString &key, int typeCode)
{
    TestSetup();
    const TransportableItemPtr value = state().dict->Value(key);
    if (!value || value->Type() != typeCode)
        return nullptr;
    return dynamic_cast<const T *>(value.get());
}

// Renames an unusable settings file next to itself so that nothing saves over it. Returns the
// new name, or nothing with the reason in `error`.
std::optional<QString> moveAside(const QString &path, QString *error)
{
    const QString stamp = QDateTime::currentDateTime().toString(u"yyyyMMdd-HHmmss"_s);
    // The stamp counts whole seconds, so a second file set aside within the same second needs a
    // suffix: "-2" on the second try, up to "-99" on the last.
    for (int attempt = 1; attempt < 100; ++attempt) {
        QString target = path + u".unreadable-"_s + stamp;
        if (attempt > 1)
            target += u'-' + QString::number(attempt);
        const QByteArray from = QFile::encodeName(path);
        const QByteArray to = QFile::encodeName(target);
        // RENAME_NOREPLACE tests for the target and renames in one step, so a file kept earlier is
        // not overwritten.
        if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
            return target;
        if (errno == EEXIST)
            continue;
        if (errno == EINVAL || errno == ENOSYS) {
            // A file system without RENAME_NOREPLACE: check, then rename.
            struct stat st = {};
            // lstat does not follow links, so even a dangling symbolic link counts as a name in
            // use.
            if (::lstat(to.constData(), &st) == 0)
                continue;
            // When this fails, errno holds its reason in place of the earlier EINVAL or ENOSYS,
            // and that is what gets reported.
            if (::rename(from.constData(), to.constData()) == 0)
                return target;
        }
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return std::nullopt;
    }
    *error = u"no free name"_s;
    return std::nullopt;
}

// Tells the user (when asked to) that the file is unusable and moves it aside.
void setAside(const QString &path, const QString &reason, bool tellUser)
{
    QString moveError;
    // Moving comes first because the message depends on it: it names either the new place or the
    // reason why the file stayed.
    const auto movedTo = moveAside(path, &moveError);
    QString explanation = reason;
    if (movedTo) {
        RuntimeExceptionPlus::DebugLog(u"Preferences.Load: \""_s + path + u"\" was unusable ("_s + reason +
                                       u") and moved to \""_s + *movedTo + u"\"."_s);
        explanation += u"\n\n"_s + Text::ReplacePlaceholders(kMovedAside(), { *movedTo });
    } else {
        // Save compares its target with this path and refuses to write while they are equal.
        state().blockedFile = path;
        RuntimeExceptionPlus::DebugLog(u"Preferences.Load: \""_s + path + u"\" was unusable ("_s + reason +
                                       u") and could not be moved: "_s + moveError);
        explanation += u"\n\n"_s + Text::ReplacePlaceholders(kNotMovedAside(), { moveError });
    }
    // Without the alert the log entry above is the only trace of what happened.
    if (tellUser)
        Alerts::Inform(kCouldNotRead(), explanation, AlertIcon::Caution);
}

// Reads the whole file; nothing (with the reason) when it cannot be read. Only a regular file is
// read, and no more than Save may write.
std::optional<QByteArray> readFile(const QString &path, QString *error)
{
    FileReading::Result read = FileReading::ReadRegularFile(path, kMaxFileSize);
    switch (read.status) {
    case FileReading::Result::Ok:
        return std::move(read.data);
    case FileReading::Result::OpenFailed:
    case FileReading::Result::ReadFailed:
        *error = FileCommands::GetFileSystemError(FolderItem::ErrorCodeFromErrno(read.errorNumber));
        break;
    case FileReading::Result::NotRegularFile:
    case FileReading::Result::OutsideFolder:
        *error = u"The settings file is not a regular file (it is a folder, a device or a pipe)."_s;
        break;
    case FileReading::Result::TooLarge:
        *error = u"The file is too large to be a settings file."_s;
        break;
    }
    // The failing cases above have put their reason into `error` by now.
    return std::nullopt;
}

} // namespace

QString ApplicationIdentifier()
{
    // The environment variable wins over SetApplicationIdentifier, and the built-in default comes
    // last. An unusable value is passed over silently. It is read anew at each call, so the result
    // can change while the program runs.
    const QString fromEnvironment = qEnvironmentVariable("PAGELARK_APP_ID");
    if (usableIdentifier(fromEnvironment))
        return fromEnvironment;
    return state().identifier.isEmpty() ? kDefaultIdentifier : state().identifier;
}

void SetApplicationIdentifier(const QString &identifier)
{
    // An unusable identifier also wipes one set before, which brings back the default.
    state().identifier = usableIdentifier(identifier) ? identifier : QString();
}

QString FileName()
{
    return ApplicationIdentifier() + u".xml"_s;
}

FolderItem GetPreferencesFile()
{
    // Once Load has found a file, a change of identifier or environment no longer moves the
    // settings, until Reset.
    if (!state().loadedFile.isEmpty())
        return FolderItem(state().loadedFile);
    const QString configFolder = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (!configFolder.isEmpty()) {
        const FolderItem inPreferences = FolderItem(configFolder).Child(FileName());
        // The configuration folder is used just when the file is already there; a new file goes to
        // the data folder below.
        if (FileCommands::FileIsOK(inPreferences))
            return inPreferences;
    }
    const QString dataFolder = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (dataFolder.isEmpty())
        throw IOException(u"There is no folder for application data."_s);
    const FolderItem folder = FolderItem(dataFolder).Child(u"Pagelark"_s);
    // mkpath also makes missing parent folders. As Load calls this function too, the folder can
    // appear before anything has been saved.
    if (!folder.IsFolder() && !QDir().mkpath(folder.Path()))
        throw IOException(u"Could not create the folder \""_s + folder.Path() + u"\"."_s);
    return folder.Child(FileName());
}

void Load()
{
    try {
        const FolderItem file = GetPreferencesFile();
        // A first start ends here: no dictionary and no loadedFile, so the getters return their
        // defaults and Save looks for the place again.
        if (!file.Exists())
            return;
        const QString path = file.Path();
        // Has to be set before reading, as the failure paths below return early and Save must
        // still arrive at the same path to recognise a blocked file.
        state().loadedFile = path;

        QString error;
        const auto text = readFile(path, &error);
        if (!text) {
            setAside(path, error, true);
            return;
        }
        const auto document = XmlNode::Parse(*text, &error);
        if (!document) {
            setAside(path, error, true);
            return;
        }
        const TransportableItemPtr value = TransportManager::DecodeTransportableItem(&*document);
        if (!value) {
            // Not a value this program knows: no alert, but kept rather than saved over.
            setAside(path, u"unknown content"_s, false);
            return;
        }
        auto dict = std::dynamic_pointer_cast<TransportableDictionary>(value);
        // The content can decode well and still be a lone string or number, which has no keys to
        // look up.
        if (!dict) {
            setAside(path, u"The file does not hold a dictionary of settings."_s, true);
            return;
        }
        // Assigned after all checks have passed, so a failed Load leaves an earlier dictionary in
        // place.
        state().dict = std::move(dict);

        // Passwords read from the file are in the credential store now: take them out of the file.
        const auto accounts = std::dynamic_pointer_cast<FTPAccounts>(state().dict->Value(u"FTP_Accounts"_s));
        // Must follow the assignment above, because Save writes the dictionary held in State. A
        // missing or different "FTP_Accounts" value gives null here and is ignored.
        if (accounts && accounts->PasswordsMovedFromFile())
            Save();
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, u"Preferences.Load"_s);
    }
}

bool Save()
{
    // Nothing was loaded or touched, so this counts as success and no file is created.
    if (!state().dict)
        return true;
    try {
        const FolderItem file = GetPreferencesFile();
        // Since loadedFile still names the blocked file, this stays true for every Save until
        // Reset, even if the user has moved the file meanwhile.
        if (!state().blockedFile.isEmpty() && state().blockedFile == file.Path()) {
            RuntimeExceptionPlus::DebugLog(u"Preferences.Save: not written over the unreadable \""_s + file.Path() +
                                           u"\"."_s);
            if (!state().toldBlocked) {
                state().toldBlocked = true;
                Alerts::Inform(kCouldNotSave(), Text::ReplacePlaceholders(kNotSavedOverUnreadable(), { file.Path() }));
            }
            return false;
        }
        // What is written must load again: a file over the reading limit would be set aside at the
        // next start with every setting in it.
        const QByteArray text = TransportManager::Save(*state().dict);
        // A text of exactly kMaxFileSize bytes still passes, the same limit that is handed to the
        // reader in readFile.
        if (text.size() > kMaxFileSize) {
            // The size is shown with one decimal, the limit in whole megabytes: 13107200 bytes
            // appear as 12.5.
            const QString explanation =
                Text::ReplacePlaceholders(kTooLargeToSave(),
                                          { QString::number(double(text.size()) / (1024 * 1024), 'f', 1),
                                            QString::number(kMaxFileSize / (1024 * 1024)) });
            RuntimeExceptionPlus::DebugLog(u"Preferences.Save: "_s + explanation);
            Alerts::Inform(kCouldNotSave(), explanation, AlertIcon::Caution);
            return false;
        }
        SafeSave::Options options;
        // Read and write for the owner alone.
        options.newFileMode = 0600;
        options.forceMode = true;
        const SafeSave::Result result = SafeSave::WriteFile(file.Path(), text, options);
        if (!result) {
            RuntimeExceptionPlus::DebugLog(u"Preferences.Save: "_s + result.error);
            Alerts::Inform(kCouldNotSave(), result.error);
            return false;
        }
        return true;
    } catch (RuntimeException &error) {
        // Relies on Cascade not returning normally, since no result follows it.
        RuntimeExceptionPlus::Cascade(error, u"Preferences.Save"_s);
    }
}

QString StringValue(const QString &key, const QString &defaultValue)
{
    // The default covers both a missing key and a value of another type.
    const auto *value = typed<TransportableString>(key, TransportManager::kTypeString);
    return value ? value->Value : defaultValue;
}

qint32 IntegerValue(const QString &key, qint32 defaultValue)
{
    const auto *value = typed<TransportableInteger>(key, TransportManager::kTypeInteger);
    return value ? value->Value : defaultValue;
}

double DoubleValue(const QString &key, double defaultValue)
{
    // Numbers are not converted: a value stored by SetIntegerValue has another type code, so
    // asking for it here gives the default.
    const auto *value = typed<TransportableDouble>(key, TransportManager::kTypeDouble);
    return value ? value->Value : defaultValue;
}

bool BooleanValue(const QString &key, bool defaultValue)
{
    const auto *value = typed<TransportableBoolean>(key, TransportManager::kTypeBoolean);
    return value ? value->Value : defaultValue;
}

TransportableItemPtr ObjectValue(const QString &key)
{
    // No type check here, so the caller has to cast the result and test it for null, as Load does
    // with the accounts.
    TestSetup();
    return state().dict->Value(key);
}

void SetStringValue(const QString &key, const QString &value)
{
    // Puts in a new item whatever type was there before, so a getter of the former type returns
    // its default from now on.
    SetObjectValue(key, std::make_shared<TransportableString>(value));
}

void SetIntegerValue(const QString &key, qint32 value)
{
    SetObjectValue(key, std::make_shared<TransportableInteger>(value));
}

void SetDoubleValue(const QString &key, double value)
{
    SetObjectValue(key, std::make_shared<TransportableDouble>(value));
}

void SetBooleanValue(const QString &key, bool value)
{
    SetObjectValue(key, std::make_shared<TransportableBoolean>(value));
}

void SetObjectValue(const QString &key, TransportableItemPtr value)
{
    // The other setters end up here as well. The change stays in memory, and the caller has to
    // call Save to keep it.
    TestSetup();
    state().dict->SetValue(key, std::move(value));
}

void TestSetup()
{
    // Getters come through here too, so after a mere read Save no longer returns early but writes
    // a file, if need be from an empty dictionary.
    if (!state().dict)
        state().dict = std::make_shared<TransportableDictionary>();
}

std::shared_ptr<TransportableDictionary> MyDict()
{
    // Unlike the getters this creates nothing, so the result is null before a successful Load or a
    // first access.
    return state().dict;
}

void Reset()
{
    // Drops unsaved changes and lifts the block on an unreadable file, so the next Load or Save
    // looks for the file afresh. The identifier is kept.
    state().dict.reset();
    state().blockedFile.clear();
    state().toldBlocked = false;
    state().loadedFile.clear();
}

} // namespace Preferences
