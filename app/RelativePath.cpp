#include "app/RelativePath.h"

#include "app/RuntimeExceptionPlus.h"
#include "framework/RuntimeException.h"

#include <QStringList>

namespace RelativePath {

namespace {

// Names from the item up to the top, the item's own first.
QStringList namesUpward(FolderItem item)
{
    QStringList names;
    while (!item.IsNil() && item.Path() != u"/") {
        names.append(item.Name());
        item = item.Parent();
    }
    return names;
}

} // namespace

QString CreateRelativePath(const FolderItem &base, const FolderItem &target, bool escapeSlashes)
{
    try {
        if (base.IsNil() || target.IsNil())
            throw NilObjectException(QStringLiteral("RelativePath.CreateRelativePath"));
        const FolderItem from = base.IsFolder() ? base : base.Parent();
        QStringList baseNames = namesUpward(from);
        QStringList targetNames = namesUpward(target);

        // Linux names are case-sensitive, so common ancestors must match exactly.
        while (!baseNames.isEmpty() && !targetNames.isEmpty() && baseNames.last() == targetNames.last()) {
            baseNames.removeLast();
            targetNames.removeLast();
        }

        QStringList parts;
        for (qsizetype i = 0; i < baseNames.size(); ++i)
            parts.append(QStringLiteral(".."));
        for (qsizetype i = targetNames.size() - 1; i >= 0; --i) {
            QString name = targetNames.at(i);
            if (escapeSlashes)
                name.replace(u'/', QStringLiteral("*&*"));
            parts.append(name);
        }
        return parts.join(u'/');
    } catch (RuntimeException &error) {
        RuntimeExceptionPlus::Cascade(error, QStringLiteral("RelativePath.CreateRelativePath"));
    }
}

} // namespace RelativePath
