/*
 * Loads plain text into a document and, on request, turns its tags into character formats. SetText
 * takes the leftmost tag on each pass, deletes it and applies its format from that place to the
 * end, so later tags override earlier ones. sizeOfTag and setSize serve the font tags.
 */
#include "windows/CreditsMarkup.h"

#include <QTextCursor>
#include <QTextDocument>

#include <cmath>

using namespace Qt::StringLiterals;

namespace CreditsMarkup {

namespace {

// The number that begins the text between the first and the second double quote, made whole
// (0 when there is none).
int sizeOfTag(const QString &inner)
{
    // The tag text font size="18" splits into three parts and gives 18; a value of "12.5pt" stops
    // at the p and rounds to 13. An unquoted size gives 0.
    const QStringList fields = inner.split(u'"');
    if (fields.size() < 2)
        return 0;
    const QString value = fields.at(1).trimmed();
    int end = 0;
    while (end < value.size() &&
           (value.at(end).isDigit() || value.at(end) == u'.' || (end == 0 && value.at(0) == u'-')))
        ++end;
    bool ok = false;
    const double number = value.left(end).toDouble(&ok);
    return ok ? int(std::lround(number)) : 0;
}

void setSize(QTextCursor &selection, int size, const QTextDocument &document)
{
    QTextCharFormat format;
    // 0 and below: the default size.
    format.setFontPointSize(size > 0 ? size : document.defaultFont().pointSizeF());
    selection.mergeCharFormat(format);
}

} // namespace

void SetText(QTextDocument &document, const QString &text, bool applyStyles)
{
    document.setPlainText(text);
    if (!applyStyles)
        return;
    // One size, not a stack: a closing font tag returns to the size found at the latest opening
    // one.
    int remembered = 0;
    QTextCursor cursor(&document);
    for (;;) {
        // Deleting a tag shifts everything behind it, so the text is read afresh on each pass.
        // Each pass shortens it by at least two characters, which ends the loop.
        const QString current = document.toPlainText();
        const qsizetype open = current.indexOf(u'<');
        if (open < 0)
            break;
        const qsizetype close = current.indexOf(u'>', open);
        // An unclosed tag is text, and nothing after it can be a tag either.
        if (close < 0)
            break;
        const QString inner = current.mid(open + 1, close - open - 1);
        const QString name = inner.section(u' ', 0, 0).toLower();

        cursor.setPosition(int(open));
        cursor.setPosition(int(close + 1), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
        cursor.setPosition(int(open));
        cursor.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);

        QTextCharFormat format;
        if (name == u"b"_s || name == u"/b"_s) {
            format.setFontWeight(name == u"b"_s ? QFont::Bold : QFont::Normal);
            cursor.mergeCharFormat(format);
        } else if (name == u"i"_s || name == u"/i"_s) {
            format.setFontItalic(name == u"i"_s);
            cursor.mergeCharFormat(format);
        } else if (name == u"font"_s) {
            QTextCursor first(&document);
            first.setPosition(int(open));
            // charFormat describes the character before the cursor, so one step right is needed to
            // read the size at the tag's place. It is 0 when no size was set, which setSize later
            // turns into the default.
            first.movePosition(QTextCursor::NextCharacter);
            remembered = int(std::lround(first.charFormat().fontPointSize()));
            setSize(cursor, sizeOfTag(inner), document);
        } else if (name == u"/font"_s) {
            setSize(cursor, remembered, document);
        }
    }
    cursor.clearSelection();
}

} // namespace CreditsMarkup
