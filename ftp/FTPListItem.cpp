#include "ftp/FTPListItem.h"

#include "ftp/FTPModule.h"

#include <QStringList>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// The value of the number the text begins with; 0 when it begins with none.
double LeadingNumber(const QString &text)
{
    // By hand: a listing has a few numbers on each of its lines, and toDouble is slow.
    double value = 0;
    for (const QChar c : text) {
        if (c < u'0' || c > u'9')
            break;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

// The same as an int, held within int's range: a listing can hold any run of digits, and
// converting a larger double to int is undefined.
int LeadingInt(const QString &text)
{
    const double value = LeadingNumber(text);
    return int(std::clamp(value, double(std::numeric_limits<int>::min()), double(std::numeric_limits<int>::max())));
}

bool IsNumber(const QString &text)
{
    if (text.isEmpty())
        return false;
    for (const QChar c : text)
        if (!c.isDigit())
            return false;
    return true;
}

int MonthNumber(const QString &field)
{
    static const QStringList months = { u"Jan"_s, u"Feb"_s, u"Mar"_s, u"Apr"_s, u"May"_s, u"Jun"_s,
                                        u"Jul"_s, u"Aug"_s, u"Sep"_s, u"Oct"_s, u"Nov"_s, u"Dec"_s };
    if (field.size() != 3)
        return 0; // every field of every line passes here
    for (int i = 0; i < months.size(); ++i)
        if (field.compare(months[i], Qt::CaseInsensitive) == 0)
            return i + 1;
    return 0;
}

bool IsAsciiDigits(QStringView text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// "hh:mm", "h:mm" or a four-digit year.
bool IsTimeOrYear(const QString &field)
{
    const qsizetype colon = field.indexOf(u':');
    if (colon < 0)
        return field.size() == 4 && IsAsciiDigits(field);
    return (colon == 1 || colon == 2) && field.size() == colon + 3 && IsAsciiDigits(QStringView(field).left(colon)) &&
        IsAsciiDigits(QStringView(field).mid(colon + 1));
}

// A date made in one step, with an out-of-range day or time pulled back into range.
QDateTime MakeDate(int year, int month, int day, int hour, int minute)
{
    month = qBound(1, month, 12);
    const int lastDay = QDate(year, month, 1).daysInMonth();
    const QDate date(year, month, qBound(1, day, lastDay > 0 ? lastDay : 28));
    return QDateTime(date, QTime(qBound(0, hour, 23), qBound(0, minute, 59), 0));
}

// The blanks between "<DIR>" and the name in a DOS listing: padding to the size column, and one more.
constexpr qsizetype kDirColumnBlanks = 10;

} // namespace

FTPListItem::FTPListItem()
    : myDate(QDateTime::currentDateTime())
{
}

FTPListItem::FTPListItem(const QString &line, const QString &base, const QDateTime &now)
    : myDate(now)
{
    Parse(line, base, now);
}

bool FTPListItem::IsDirectory() const
{
    return myType.compare(u"Directory"_s, Qt::CaseInsensitive) == 0;
}

bool FTPListItem::IsFile() const
{
    return myType.compare(u"File"_s, Qt::CaseInsensitive) == 0;
}

bool FTPListItem::IsLink() const
{
    return myType.compare(u"Link"_s, Qt::CaseInsensitive) == 0;
}

void FTPListItem::ClearProperties()
{
    myPath.clear();
    myName.clear();
    myOwner.clear();
    myGroup.clear();
    mySize = 0;
    myPermissions.clear();
    myCount = 0;
    myValid = false;
    myHasTime = true;
    myType.clear();
    myText.clear();
    myBase.clear();
    myLink.clear();
}

void FTPListItem::Parse(const QString &line, const QString &base, const QDateTime &now)
{
    ClearProperties();
    myBase = base;
    myText = line;
    if (line.isEmpty())
        return;
    const QChar first = line[0].toLower();
    if (QStringLiteral("bcdlps-").contains(first))
        UnixListing(line, now);
    else if (first == u'0' || first == u'1')
        DOSListing(line, now);
}

void FTPListItem::UnixListing(const QString &line, const QDateTime &now)
{
    const QStringList fields = line.split(u' ');

    // The month is the month name that is followed by a day and by a time or a year, so an owner or
    // group that happens to be called like a month does not shift the columns.
    qsizetype monthIndex = -1;
    qsizetype dayIndex = -1;
    qsizetype timeIndex = -1;
    for (qsizetype i = 1; i < fields.size() && monthIndex < 0; ++i) {
        if (MonthNumber(fields[i]) == 0)
            continue;
        qsizetype next = i + 1;
        while (next < fields.size() && fields[next].isEmpty())
            ++next;
        if (next >= fields.size() || !IsNumber(fields[next]))
            continue;
        qsizetype after = next + 1;
        while (after < fields.size() && fields[after].isEmpty())
            ++after;
        if (after >= fields.size() || !IsTimeOrYear(fields[after]))
            continue;
        monthIndex = i;
        dayIndex = next;
        timeIndex = after;
    }
    if (monthIndex < 0)
        return;

    const qsizetype sizeIndex = monthIndex - 1;
    mySize = LeadingNumber(fields[sizeIndex]);

    enum { Permissions, LinkCount, Owner, Group } state = Permissions;
    for (qsizetype i = 0; i < sizeIndex; ++i) {
        const QString &field = fields[i];
        if (field.isEmpty())
            continue;
        switch (state) {
        case Permissions: {
            myPermissions = field;
            const QChar kind = field[0].toLower();
            if (kind == u'-')
                myType = u"File"_s;
            else if (kind == u'd')
                myType = u"Directory"_s;
            else if (kind == u'l')
                myType = u"Link"_s;
            state = LinkCount;
            break;
        }
        case LinkCount:
            if (IsNumber(field)) {
                myCount = field.toInt();
                state = Owner;
            } else if (field.compare(u"folder"_s, Qt::CaseInsensitive) != 0 && !field.startsWith(u'[')) {
                myOwner = field;
                state = Group;
            } else {
                state = Owner;
            }
            break;
        case Owner:
            myOwner = field;
            state = Group;
            break;
        case Group:
            myGroup = field;
            break;
        }
    }

    const int month = MonthNumber(fields[monthIndex]);
    const int day = LeadingInt(fields[dayIndex]);
    const QString &timeOrYear = fields[timeIndex];
    if (timeOrYear.contains(u':')) {
        const int hour = LeadingInt(timeOrYear.section(u':', 0, 0));
        const int minute = LeadingInt(timeOrYear.section(u':', 1));
        int year = now.date().year();
        if (now.date().month() < month)
            --year;
        myDate = MakeDate(year, month, day, hour, minute);
    } else {
        myDate = MakeDate(LeadingInt(timeOrYear), month, day, 0, 0);
        myHasTime = false;
    }

    myName = fields.mid(timeIndex + 1).join(u' ');
    if (IsLink()) {
        const qsizetype arrow = myName.indexOf(u" -> "_s);
        if (arrow >= 0) {
            myLink = myName.mid(arrow + 4);
            myName = myName.left(arrow);
        }
    }
    Finish();
}

void FTPListItem::DOSListing(const QString &line, const QDateTime &now)
{
    // Date, time and the size or <DIR> column are separated by runs of blanks; the name is the rest of
    // the line, byte for byte, so its own leading and doubled blanks stay.
    const auto skip = [&line](qsizetype from, bool blank) {
        while (from < line.size() && (line[from] == u' ' || line[from] == u'\t') == blank)
            ++from;
        return from;
    };
    QStringList fields;
    qsizetype at = 0;
    for (int i = 0; i < 3; ++i) {
        const qsizetype end = skip(at, false);
        if (end == at)
            return;
        fields << line.mid(at, end - at);
        at = i < 2 ? skip(end, true) : end;
    }
    const qsizetype blanks = skip(at, true) - at;
    if (blanks == 0)
        return;
    if (fields[2].compare(u"<DIR>"_s, Qt::CaseInsensitive) == 0) {
        myType = u"Directory"_s;
        // IIS pads "<DIR>" to the width of the size column and separates the name with one more blank.
        at += std::min(blanks, kDirColumnBlanks);
    } else {
        // A size is right-aligned in its column: one blank separates it from the name.
        myType = u"File"_s;
        mySize = LeadingNumber(fields[2]);
        at += 1;
    }
    myName = line.mid(at);

    const QStringList dateParts = fields[0].split(u'-');
    const int month = dateParts.size() > 0 ? LeadingInt(dateParts[0]) : now.date().month();
    const int day = dateParts.size() > 1 ? LeadingInt(dateParts[1]) : now.date().day();
    int year = dateParts.size() > 2 ? LeadingInt(dateParts[2]) : now.date().year();
    if (year < 50)
        year += 2000;
    if (year < 1000)
        year += 1900;

    QString time = fields[1];
    const QString mark = time.right(2).toUpper();
    int hour = 0;
    int minute = 0;
    if (mark == u"AM"_s || mark == u"PM"_s) {
        time.chop(2);
        hour = LeadingInt(time.section(u':', 0, 0));
        minute = LeadingInt(time.section(u':', 1));
        if (mark == u"PM"_s && hour < 12)
            hour += 12;
        else if (mark == u"AM"_s && hour == 12)
            hour = 0;
    } else {
        // A 24-hour time without a mark.
        hour = LeadingInt(time.section(u':', 0, 0));
        minute = LeadingInt(time.section(u':', 1));
    }
    myDate = MakeDate(year, month, day, hour, minute);
    Finish();
}

void FTPListItem::Finish()
{
    if (myName.isEmpty())
        return;
    if (!myLink.isEmpty())
        myLink = FTPModule::RelativeToAbsolute(myBase, myLink);
    myPath = FTPModule::RelativeToAbsolute(myBase, myName);
    myValid = true;
}
