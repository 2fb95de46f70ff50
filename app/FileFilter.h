#pragma once

#include "app/TransportableItem.h"
#include "framework/FolderItem.h"

#include <QString>
#include <QtGlobal>

#include <memory>
#include <vector>

// One do-not-optimise rule: files it matches are never rewritten.
class FileFilter : public TransportableItem
{
public:
    // What the rule looks at.
    enum { FilterFileName = 0, FilterParentFolder = 1, FilterFullPath = 2 };
    // How it compares, ignoring case.
    enum { ConditionIs = 0, ConditionContains = 1 };

    int Type() const override;
    // "FileFilter" holding "Condition", "ConditionText" and "Filter".
    std::optional<XmlNode> AsXMLElement() const override;
    // Children in any order and case; missing, empty or unreadable ones keep the defaults.
    explicit FileFilter(const XmlNode &node);
    // The rule in words, e.g. File Name contains 'widget'.
    QString GetDisplayString() const;
    FileFilter() = default;
    // True when the rule excludes the file (which must not be nil).
    bool DoExcludeFile(const FolderItem &file) const;
    // The same test on a "/"-separated path or URL.
    bool DoExcludeFile(const QString &path) const;

    // The rules in a "FileFilters" value, in order; anything else in the list is skipped (and logged).
    static std::vector<std::shared_ptr<FileFilter>> Rules(const TransportableItemPtr &fileFilters);
    // Whether the first rule of the list that matches excludes the file.
    static bool ExcludedByRules(const std::vector<std::shared_ptr<FileFilter>> &rules, const FolderItem &file);
    // File name contains "widget", the rule a new installation starts with.
    static std::shared_ptr<FileFilter> DefaultRule();

    qint32 Filter = FilterFileName;
    qint32 Condition = ConditionIs;
    QString ConditionText;

private:
    bool matches(const QString &subject) const;
};
