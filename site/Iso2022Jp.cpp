#include "site/Iso2022Jp.h"

#include <QHash>
#include <QStringDecoder>
#include <QStringEncoder>

#include <array>
#include <optional>

using namespace Qt::StringLiterals;

namespace Iso2022Jp {

namespace {

enum class State { Ascii, Roman, Katakana, Jis0208 };

constexpr unsigned char kEscape = 0x1B;
constexpr int kRowSize = 94;

// The state that ESC followed by these two bytes selects, if they make an escape sequence.
std::optional<State> escapeTo(char16_t second, char16_t third)
{
    if (second == u'(') {
        if (third == u'B')
            return State::Ascii;
        if (third == u'J')
            return State::Roman;
        if (third == u'I')
            return State::Katakana;
    } else if (second == u'$' && (third == u'@' || third == u'B')) {
        return State::Jis0208;
    }
    return std::nullopt;
}

const char *escapeBytes(State state)
{
    switch (state) {
    case State::Ascii:
        return "\x1B(B";
    case State::Roman:
        return "\x1B(J";
    case State::Katakana:
        return "\x1B(I";
    case State::Jis0208:
        break;
    }
    return "\x1B$B";
}

QChar held(unsigned char byte)
{
    return { char16_t(0xDC00 + byte) };
}

bool isPairByte(unsigned char byte)
{
    return byte >= 0x21 && byte <= 0x7E;
}

// JIS X 0208 as the converter reads and writes it for the other Japanese sets too. Only pairs it
// writes back as they were count: a character read from a page is then written as the page had it.
class Jis0208
{
public:
    static const Jis0208 &instance()
    {
        static const Jis0208 table;
        return table;
    }

    // The character of the pair at `pointer` (row * 94 + column), 0 for none.
    char16_t character(int pointer) const { return m_characters[size_t(pointer)]; }

    // The pointer of the pair that writes the character, -1 for none.
    int pointer(char32_t codePoint) const
    {
        if (codePoint > 0xFFFF)
            return -1;
        return m_pointers.value(char16_t(codePoint), -1);
    }

private:
    Jis0208()
    {
        for (int row = 0; row < kRowSize; ++row) {
            QByteArray pairs;
            for (int column = 0; column < kRowSize; ++column)
                pairs += pair(row * kRowSize + column);
            QStringDecoder decoder("iso-2022-jp", QStringConverter::Flag::Stateless);
            const QString read = decoder(inJis(pairs));
            const bool whole = !decoder.hasError() && read.size() == kRowSize;
            for (int column = 0; column < kRowSize; ++column) {
                const int at = row * kRowSize + column;
                const char16_t c = whole ? read.at(column).unicode() : readPair(at);
                if (c != 0 && c >= 0x80 && c != 0xFFFD && !QChar::isSurrogate(c) && writes(c, at)) {
                    m_characters[size_t(at)] = c;
                    m_pointers.insert(c, at);
                }
            }
        }
    }

    static QByteArray pair(int pointer)
    {
        const char bytes[] = { char(0x21 + pointer / kRowSize), char(0x21 + pointer % kRowSize) };
        return { bytes, 2 };
    }

    static QByteArray inJis(const QByteArray &pairs) { return "\x1B$B" + pairs + "\x1B(B"; }

    static char16_t readPair(int pointer)
    {
        QStringDecoder decoder("iso-2022-jp", QStringConverter::Flag::Stateless);
        const QString read = decoder(inJis(pair(pointer)));
        return !decoder.hasError() && read.size() == 1 ? read.at(0).unicode() : 0;
    }

    static bool writes(char16_t c, int pointer)
    {
        QStringEncoder encoder("iso-2022-jp", QStringConverter::Flag::Stateless);
        const QByteArray bytes = encoder(QStringView(&c, 1));
        // The converter may leave the escape back to ASCII for the end of a text that never comes.
        const QByteArray jis = "\x1B$B" + pair(pointer);
        return !encoder.hasError() && (bytes == jis || bytes == jis + "\x1B(B");
    }

    std::array<char16_t, size_t(kRowSize) * kRowSize> m_characters {};
    QHash<char16_t, int> m_pointers;
};

// The bytes of the character in that state, appended; false when the state cannot write it.
bool writeIn(State state, char32_t c, QByteArray &out)
{
    const bool controlOfTheSet = c == 0x0E || c == 0x0F || c == kEscape;
    switch (state) {
    case State::Ascii:
        if (c >= 0x80 || controlOfTheSet)
            return false;
        out += char(c);
        return true;
    case State::Roman:
        if (c == 0xA5 || c == 0x203E) {
            out += c == 0xA5 ? '\\' : '~';
            return true;
        }
        if (c >= 0x80 || controlOfTheSet || c == u'\\' || c == u'~')
            return false;
        out += char(c);
        return true;
    case State::Katakana:
        if (c < 0xFF61 || c > 0xFF9F)
            return false;
        out += char(c - 0xFF61 + 0x21);
        return true;
    case State::Jis0208:
        break;
    }
    const int pointer = Jis0208::instance().pointer(c);
    if (pointer < 0)
        return false;
    out += char(0x21 + pointer / kRowSize);
    out += char(0x21 + pointer % kRowSize);
    return true;
}

// The state an added character is written in; half-width katakana are not written, since
// encoders (and many readers) know no escape to them.
std::optional<State> stateFor(char32_t c)
{
    if (c < 0x80)
        return c == 0x0E || c == 0x0F || c == kEscape ? std::nullopt : std::optional(State::Ascii);
    if (c == 0xA5 || c == 0x203E)
        return State::Roman;
    if (Jis0208::instance().pointer(c) >= 0)
        return State::Jis0208;
    return std::nullopt;
}

// The escape held at `at` (three held bytes), if one is.
std::optional<State> heldEscapeAt(QStringView text, qsizetype at)
{
    if (at + 2 >= text.size() || text.at(at).unicode() != 0xDC00 + kEscape || !IsHeldByte(text.at(at + 1)) ||
        !IsHeldByte(text.at(at + 2)))
        return std::nullopt;
    return escapeTo(text.at(at + 1).unicode() - 0xDC00, text.at(at + 2).unicode() - 0xDC00);
}

} // namespace

QString Decode(const QByteArray &bytes, qsizetype spare)
{
    const Jis0208 &jis = Jis0208::instance();
    QString text;
    text.reserve(bytes.size() + spare);
    const auto *data = reinterpret_cast<const unsigned char *>(bytes.constData());
    const qsizetype size = bytes.size();
    State state = State::Ascii;
    for (qsizetype at = 0; at < size;) {
        const unsigned char byte = data[at];
        if (byte == kEscape) {
            if (at + 2 < size) {
                if (const std::optional<State> next = escapeTo(data[at + 1], data[at + 2])) {
                    text += held(byte);
                    text += held(data[at + 1]);
                    text += held(data[at + 2]);
                    state = *next;
                    at += 3;
                    continue;
                }
            }
            text += held(byte);
            ++at;
            continue;
        }
        switch (state) {
        case State::Ascii:
        case State::Roman:
            if (byte >= 0x80 || byte == 0x0E || byte == 0x0F)
                text += held(byte);
            else if (state == State::Roman && byte == '\\')
                text += QChar(0xA5);
            else if (state == State::Roman && byte == '~')
                text += QChar(0x203E);
            else
                text += QChar(char16_t(byte));
            ++at;
            break;
        case State::Katakana:
            text += byte >= 0x21 && byte <= 0x5F ? QChar(char16_t(0xFF61 + byte - 0x21)) : held(byte);
            ++at;
            break;
        case State::Jis0208:
            if (isPairByte(byte) && at + 1 < size && isPairByte(data[at + 1])) {
                if (const char16_t c = jis.character((byte - 0x21) * kRowSize + data[at + 1] - 0x21)) {
                    text += QChar(c);
                } else {
                    text += held(byte);
                    text += held(data[at + 1]);
                }
                at += 2;
            } else {
                text += held(byte);
                ++at;
            }
            break;
        }
    }
    return text;
}

QByteArray Encode(QStringView text)
{
    QByteArray out;
    out.reserve(text.size() + text.size() / 2);
    State state = State::Ascii;
    // An escape that no character followed yet, and the state before it.
    qsizetype pendingEscape = -1;
    State beforePending = State::Ascii;
    // The state was chosen here, for an added character, rather than by an escape of the page.
    bool ownState = false;
    // The state the page's own last escape chose.
    State pageState = State::Ascii;
    const auto escape = [&](State next) {
        out += escapeBytes(next);
        state = next;
        ownState = true;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (IsHeldByte(c)) {
            if (const std::optional<State> next = heldEscapeAt(text, i)) {
                pendingEscape = out.size();
                beforePending = state;
                for (qsizetype k = i; k < i + 3; ++k)
                    out += char(text.at(k).unicode() - 0xDC00);
                state = *next;
                pageState = *next;
                ownState = false;
                i += 2;
            } else {
                out += char(c.unicode() - 0xDC00);
                pendingEscape = -1;
            }
            continue;
        }
        char32_t codePoint = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            codePoint = QChar::surrogateToUcs4(c, text.at(++i));
        // Roman chosen for an added yen sign or overline gives way to ASCII again, as every added
        // piece ends in ASCII.
        if (ownState && state == State::Roman && codePoint < 0x80 && stateFor(codePoint))
            escape(State::Ascii);
        if (writeIn(state, codePoint, out)) {
            pendingEscape = -1;
            continue;
        }
        // Browsers take an escape followed at once by another for an error: the one this
        // character needs takes the place of one that nothing followed.
        if (pendingEscape >= 0) {
            out.truncate(pendingEscape);
            state = beforePending;
            pendingEscape = -1;
            if (writeIn(state, codePoint, out))
                continue;
        }
        // After an added piece, back to the page's own set once it is needed, so that what the page
        // wrote after the edit reads as it did without an escape for each of its characters.
        if (QByteArray own; ownState && state != pageState && writeIn(pageState, codePoint, own)) {
            out += escapeBytes(pageState);
            out += own;
            state = pageState;
            ownState = false;
            continue;
        }
        if (const std::optional<State> next = stateFor(codePoint)) {
            escape(*next);
            writeIn(state, codePoint, out);
            continue;
        }
        if (state != State::Ascii && state != State::Roman)
            escape(State::Ascii);
        out += "&#" + QByteArray::number(uint(codePoint)) + ';';
    }
    if (ownState && state != State::Ascii)
        out += escapeBytes(State::Ascii);
    return out;
}

bool Holds(char32_t codePoint)
{
    return stateFor(codePoint).has_value();
}

QString Readable(QString text)
{
    qsizetype kept = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!IsHeldByte(c)) {
            text[kept++] = c;
        } else if (heldEscapeAt(text, i)) {
            i += 2;
        } else {
            text[kept++] = QChar::ReplacementCharacter;
        }
    }
    text.truncate(kept);
    return text;
}

} // namespace Iso2022Jp
