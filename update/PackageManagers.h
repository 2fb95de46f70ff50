#pragma once

#include <QObject>
#include <QString>

#include <functional>

// The system's package managers (dpkg, rpm), asked which package holds a file: a copy that one of
// them installed is updated only through it.
namespace PackageManagers {

// What the package managers say of a file: no package holds it (or none is installed), this
// package does, this tool gave no answer in time, or this tool's answer did not say (too long,
// another path, no package named, a failure).
struct PackageOwner
{
    enum class Kind { None, Package, NoAnswer, Unclear };
    Kind kind = Kind::None;
    QString name; // the package, or the tool that did not answer or not clearly
};
// How long the package managers may take, all questions together, before the copy is refused.
inline constexpr int kPackageQueryLimitMs = 5000;
// The most a package manager may write on each of its outputs for one question; more is no answer.
inline constexpr qsizetype kLongestPackageAnswer = 4096;
// Asks dpkg and rpm which package holds `path`, as written, as its canonical path and as each of
// them is spelled through the system's links from / into /usr, without blocking the event loop;
// `done` is called once, always later, unless `context` is deleted or the program quits first
// (which stops the questions). Nothing that a package manager starts outlives its question.
void AskOwningPackage(const QString &path, QObject *context, std::function<void(const PackageOwner &)> done);

} // namespace PackageManagers
