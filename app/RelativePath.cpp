/*
 * Builds a relative path by comparing two absolute paths name by name. Both are cut into names
 * from the root down and the leading names they share are dropped. Each base name left over
 * becomes a "..", and the target names left over follow.
 */
#include "app/RelativePath.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"

#include <QStringList>

namespace RelativePath {

namespace {

// Names from the top down to the item; paths are absolute and clean, so their text holds them.
QStringList namesDownward(const FolderItem &item)
{
    return item.Path().split(u'/', Qt::SkipEmptyParts);
}

} // namespace

QString CreateRelativePath(const FolderItem &base, const FolderItem &target, bool escapeSlashes)
{
    try {
        if (base.IsNil() || target.IsNil())
            throw NilObjectException(QStringLiteral("RelativePath.CreateRelativePath"));
        // A file base counts from its folder: base file /a/b/f.txt and target /a/c/g.txt compare
        // as [a, b] and [a, c, g.txt], which gives "../c/g.txt".
        const FolderItem from = base.IsFolder() ? base : base.Parent();
        const QStringList baseNames = namesDownward(from);
        const QStringList targetNames = namesDownward(target);

        // Linux names are case-sensitive, so common ancestors must match exactly.
        qsizetype common = 0;
        while (common < baseNames.size() && common < targetNames.size() &&
               baseNames.at(common) == targetNames.at(common))
            ++common;

        QStringList parts;
        // One entry for each name past the common part: 2 and 3 names with 1 in common give 2 + 3
        // - 2 = 3 entries.
        parts.reserve(baseNames.size() + targetNames.size() - 2 * common);
        for (qsizetype i = common; i < baseNames.size(); ++i)
            parts.append(QStringLiteral(".."));
        for (qsizetype i = common; i < targetNames.size(); ++i) {
            QString name = targetNames.at(i);
            if (escapeSlashes)
                name.replace(u'/', QStringLiteral("*&*"));
            parts.append(name);
        }
        return parts.join(u'/');
    } catch (RuntimeException &error) {
        // Cascade never returns, so this branch needs no return value.
        RuntimeExceptionPlus::Cascade(error, QStringLiteral("RelativePath.CreateRelativePath"));
    }
}

} // namespace RelativePath
