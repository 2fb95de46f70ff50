#pragma once

#include "app/TransportableDictionary.h"
#include "app/TransportableItem.h"
#include "framework/FolderItem.h"

#include <QString>

#include <memory>

// The program's one store of user settings: typed values under text keys, read from the settings
// file once at start, changed in memory, and written whole by Save. Main thread only.
namespace Preferences {

// The reverse-domain identifier that names the settings file: $PAGELARK_APP_ID when set to a
// usable file name, else the value given to SetApplicationIdentifier, else "org.pagelark.Pagelark".
QString ApplicationIdentifier();
// An empty text restores the default.
void SetApplicationIdentifier(const QString &identifier);

// The largest settings file Load reads and Save writes: one limit, so that what Save writes always
// loads. Far above any real settings file.
constexpr qint64 kMaxFileSize = 32 * 1024 * 1024;

// Reads the settings file. A file that cannot be read or parsed is moved aside and the user told;
// the store then stays empty. Other failures raise with "Preferences.Load" on their trail.
void Load();
// Writes the store (when there is one; else nothing) through a safe save, readable by the user only,
// in compact XML. A failure, or settings that would exceed kMaxFileSize, leaves the old file whole,
// is reported to the user and returns false.
bool Save();

// Typed getters: the stored value when the key holds one of the getter's type, else the default.
QString StringValue(const QString &key, const QString &defaultValue);
qint32 IntegerValue(const QString &key, qint32 defaultValue);
double DoubleValue(const QString &key, double defaultValue);
bool BooleanValue(const QString &key, bool defaultValue);
// The stored object itself (not a copy), or none.
TransportableItemPtr ObjectValue(const QString &key);

// Setters replace whatever the key held; the change stays in memory until Save.
void SetStringValue(const QString &key, const QString &value);
void SetIntegerValue(const QString &key, qint32 value);
void SetDoubleValue(const QString &key, double value);
void SetBooleanValue(const QString &key, bool value);
void SetObjectValue(const QString &key, TransportableItemPtr value);

// Makes the store an empty dictionary when there is none.
void TestSetup();
// The store, or none before Load read one or TestSetup made one.
std::shared_ptr<TransportableDictionary> MyDict();
// Drops the store and forgets a file that could not be moved aside (for tests).
void Reset();

// "<ApplicationIdentifier>.xml".
QString FileName();
// The settings file in $XDG_CONFIG_HOME when it exists there, else in "Pagelark" under
// $XDG_DATA_HOME (made when missing). Raises IOException when that folder cannot be made.
FolderItem GetPreferencesFile();

} // namespace Preferences
