/*
 * Decides whether a file, given as an item or as path text, is matched by a stored rule, and turns
 * such rules into XML and back. Both DoExcludeFile overloads choose a subject string by Filter and
 * pass it to matches, which compares it with ConditionText in the way Condition says. Rules picks
 * the rule objects out of a decoded list, and ExcludedByRules runs a file through them until one
 * matches. Numbers read from XML are not range-checked, so the switches must cope with unknown
 * values.
 */
#include "app/FileFilter.h"

#include "app/FileCommands.h"
#include "app/RuntimeExceptionPlus.h"
#include "app/TransportManager.h"
#include "app/TransportableArray.h"
#include "framework/RuntimeException.h"
#include "framework/Text.h"

using namespace Qt::StringLiterals;

namespace {

// The file name part of a URL or path: empty when it ends with "/" or names a host ("www.").
QString urlFileName(const QString &url)
{
    QString rest = url;
    const qsizetype scheme = rest.indexOf(u"://"_s);
    if (scheme >= 0)
        rest = rest.mid(scheme + 3);
    if (rest.startsWith(u"www."_s, Qt::CaseInsensitive))
        rest = rest.mid(4);
    if (rest.endsWith(u'/'))
        return {};
    const QString last = rest.section(u'/', -1);
    return last.startsWith(u"www."_s, Qt::CaseInsensitive) ? QString() : last;
}

// The next-to-last "/"-part of a path; empty when there is none.
QString parentDirectory(const QString &path)
{
    // "/srv/img/a.png" splits into "", "srv", "img" and "a.png" and gives "img". "a.png" has a
    // single part and "/a.png" an empty one before the name, so both give an empty string.
    const QStringList parts = path.split(u'/');
    return parts.size() >= 2 ? parts[parts.size() - 2] : QString();
}

// "Condition" and "Filter" are stored as decimal numbers; text that is not one reads as its
// leading number (0 when none).
qint32 readNumber(const QString &text)
{
    return TransportManager::LeadingInt32(text);
}

} // namespace

int FileFilter::Type() const
{
    return TransportManager::kTypeRecord;
}

std::optional<XmlNode> FileFilter::AsXMLElement() const
{
    XmlNode element = TransportManager::NewXMLElement(u"FileFilter"_s);
    element.AppendChild(TransportManager::NewTextElement(u"Condition"_s, QString::number(Condition)));
    element.AppendChild(TransportManager::NewTextElement(u"ConditionText"_s, ConditionText));
    element.AppendChild(TransportManager::NewTextElement(u"Filter"_s, QString::number(Filter)));
    return element;
}

FileFilter::FileFilter(const XmlNode &node)
{
    // Works on top of the member defaults. A repeated child overwrites the earlier one, and an
    // empty ConditionText element is skipped, which leaves the text empty as it was.
    for (const XmlNode *child : node.ElementChildren()) {
        const XmlNode *text = child->FirstChild();
        if (!text || text->Value().isEmpty())
            continue;
        const QString name = child->Name();
        if (name.compare(u"Condition"_s, Qt::CaseInsensitive) == 0)
            Condition = readNumber(text->Value());
        else if (name.compare(u"ConditionText"_s, Qt::CaseInsensitive) == 0)
            ConditionText = text->Value();
        else if (name.compare(u"Filter"_s, Qt::CaseInsensitive) == 0)
            Filter = readNumber(text->Value());
    }
}

QString FileFilter::GetDisplayString() const
{
    // Each phrase ends in a space so that the parts join up: Filter 1, Condition 0 and the text
    // img give Parent Directory is 'img'. An unknown number adds no words.
    QString display;
    switch (Filter) {
    case FilterFileName:
        display += u"File Name "_s;
        break;
    case FilterParentFolder:
        display += u"Parent Directory "_s;
        break;
    case FilterFullPath:
        display += u"File Path "_s;
        break;
    default:
        break;
    }
    switch (Condition) {
    case ConditionIs:
        display += u"is "_s;
        break;
    case ConditionContains:
        display += u"contains "_s;
        break;
    default:
        break;
    }
    return display + u'\'' + ConditionText + u'\'';
}

bool FileFilter::DoExcludeFile(const FolderItem &file) const
{
    if (file.IsNil())
        throw NilObjectException(u"FileFilter.DoExcludeFile"_s);
    QString subject;
    switch (Filter) {
    case FilterFileName:
        subject = file.Name();
        break;
    case FilterParentFolder: {
        const FolderItem parent = file.Parent();
        // Without a parent there is no name to compare, so the file counts as excluded whatever
        // Condition and ConditionText say.
        if (parent.IsNil())
            return true;
        subject = parent.Name();
        break;
    }
    case FilterFullPath:
        subject = FileCommands::GetLongAbsolutePathWithSlash(file);
        break;
    default:
        break;
    }
    // An unknown Filter arrives here with an empty subject, which matches just an "is" rule whose
    // ConditionText is empty too.
    return matches(subject);
}

bool FileFilter::DoExcludeFile(const QString &path) const
{
    QString subject;
    switch (Filter) {
    case FilterFileName:
        subject = urlFileName(path);
        break;
    case FilterParentFolder:
        subject = parentDirectory(path);
        // Same outcome as for an item without a parent: a bare "a.png" is excluded by a
        // parent-folder rule with any text.
        if (subject.isEmpty())
            return true;
        break;
    case FilterFullPath:
        subject = path;
        break;
    default:
        break;
    }
    return matches(subject);
}

bool FileFilter::matches(const QString &subject) const
{
    // "Is" needs the whole subject to be equal: the text "png" does not match "a.png" that way,
    // but does with "contains".
    switch (Condition) {
    case ConditionIs:
        return subject.compare(ConditionText, Qt::CaseInsensitive) == 0;
    case ConditionContains:
        // An empty text is never found, so such a rule excludes nothing.
        return Text::InStr(subject, ConditionText) > 0;
    default:
        return false;
    }
}

std::vector<std::shared_ptr<FileFilter>> FileFilter::Rules(const TransportableItemPtr &fileFilters)
{
    std::vector<std::shared_ptr<FileFilter>> rules;
    // A null value or one of another type gives an empty list, which excludes nothing.
    const auto list = std::dynamic_pointer_cast<TransportableArray>(fileFilters);
    if (!list)
        return rules;
    for (int i = 0; i < list->Count(); ++i) {
        if (auto rule = std::dynamic_pointer_cast<FileFilter>(list->Item(i)))
            rules.push_back(std::move(rule));
        else
            RuntimeExceptionPlus::DebugLog(u"FileFilters: entry %1 is not a rule and was skipped."_s.arg(i));
    }
    return rules;
}

bool FileFilter::ExcludedByRules(const std::vector<std::shared_ptr<FileFilter>> &rules, const FolderItem &file)
{
    // The rules are joined by "or", so their order affects the work done but not the answer. An
    // empty list returns false before the file is looked at, even a nil one.
    for (const auto &rule : rules) {
        if (rule->DoExcludeFile(file))
            return true;
    }
    return false;
}

std::shared_ptr<FileFilter> FileFilter::DefaultRule()
{
    // Makes a new object at each call, so a caller may edit its rule without changing anyone
    // else's.
    auto rule = std::make_shared<FileFilter>();
    rule->Filter = FilterFileName;
    rule->Condition = ConditionContains;
    rule->ConditionText = u"widget"_s;
    return rule;
}
