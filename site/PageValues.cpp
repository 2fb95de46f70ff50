#include "site/PageValues.h"

#include "site/HTMLFileParser.h"

#include <QSet>

#include <algorithm>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

QString withOtherDirectives(const QString &pair, const QStringList &others)
{
    return pair.isEmpty() || others.isEmpty() ? pair : pair + u',' + others.join(u',');
}

} // namespace

void PageValues::ApplyTo(HTMLFileParser &page) const
{
    HTMLFileParser::Changes changes;
    changes.footerCode = footerCode;
    changes.convertReferences = convertHTML;
    changes.title = title;
    changes.metaTags.reserve(customTags.size() + 5);
    changes.metaTags.push_back({ u"description"_s, description, false });
    changes.metaTags.push_back({ u"keywords"_s, keywords, false });
    for (const auto &[name, content] : customTags)
        changes.metaTags.push_back({ name, content, false });
    changes.metaTags.push_back({ u"content-language"_s, contentLanguage, true });
    changes.metaTags.push_back({ u"revisit-after"_s, revisitAfter, false });
    changes.metaTags.push_back({ u"robots"_s, withOtherDirectives(robots, robotsOthers), false, robotsMayBeLeftOut });
    changes.altTexts = altTexts;
    changes.headCode = headCode;
    changes.ownAltTextSources = ownAltTextSources;
    page.Apply(changes);
}

namespace {

bool isRobotsSeparator(QChar c)
{
    return c == u',' || c == u';' || c.isSpace();
}

// Directives that crawlers know, by the name before any colon: one of these after a colon's value
// starts a directive of its own ("max-snippet:-1 noindex").
bool namesDirective(QStringView word)
{
    static const QStringList known = {
        u"index"_s,
        u"noindex"_s,
        u"follow"_s,
        u"nofollow"_s,
        u"none"_s,
        u"all"_s,
        u"noarchive"_s,
        u"nocache"_s,
        u"nosnippet"_s,
        u"noimageindex"_s,
        u"notranslate"_s,
        u"noodp"_s,
        u"noydir"_s,
        u"indexifembedded"_s,
        u"max-snippet"_s,
        u"max-image-preview"_s,
        u"max-video-preview"_s,
        u"unavailable_after"_s,
        u"noai"_s,
        u"noimageai"_s,
    };
    const qsizetype colon = word.indexOf(u':');
    const QStringView name = colon < 0 ? word : word.left(colon);
    return std::any_of(known.cbegin(), known.cend(),
                       [name](const QString &k) { return name.compare(k, Qt::CaseInsensitive) == 0; });
}

// Reads robots values, one tag after another, in one pass.
//
// The other directives go back joined by commas after the pair and must read as themselves again.
// Read so, a directive with a value takes each following word that names no directive and holds
// no colon as more of its value: such a run is a unit, and it is a unit that is kept once.
class RobotsReader
{
public:
    void Read(const QString &content)
    {
        const qsizetype size = content.size();
        for (qsizetype at = 0; at < size;) {
            bool pieceBreak = false; // a comma or semicolon before the word
            for (; at < size && isRobotsSeparator(content.at(at)); ++at)
                pieceBreak = pieceBreak || content.at(at) == u',' || content.at(at) == u';';
            if (at == size)
                break;
            qsizetype end = at;
            while (end < size && !isRobotsSeparator(content.at(end)))
                ++end;
            readWord(content, at, end, pieceBreak);
            at = end;
        }
        endColonDirective(content);
    }

    RobotsDirectives Take()
    {
        settleCandidate();
        settlePending();
        return std::move(m_read);
    }

private:
    enum class Value { None, Due, Given };
    enum class Kind { Given, Loose, Closed }; // a value of its own; a word that names nothing; other

    void readWord(const QString &content, qsizetype at, qsizetype end, bool pieceBreak)
    {
        const QStringView word = QStringView(content).mid(at, end - at);
        const auto is = [word](QStringView name) { return word.compare(name, Qt::CaseInsensitive) == 0; };
        const bool pairWord =
            is(u"index") || is(u"noindex") || is(u"follow") || is(u"nofollow") || is(u"none") || is(u"all");
        // The value right after the colon is the next word of the same piece, whatever it names,
        // but never a word of the pair: "none" only as max-image-preview's own value.
        if (m_value == Value::Due && !pieceBreak && (!pairWord || (m_dueTakesNone && is(u"none")))) {
            m_directiveEnd = end;
            m_value = Value::Given;
            return;
        }
        // A value goes on, as the page parts it ("Friday, 25-Jun-2038 15:00:00 PST"), up to a word
        // that names a directive or one with a colon after a comma.
        if (m_value == Value::Given && !namesDirective(word) && !(pieceBreak && word.contains(u':'))) {
            m_directiveEnd = end;
            return;
        }
        endColonDirective(content);
        if (is(u"none")) {
            m_read.index = m_read.follow = false;
        } else if (is(u"noindex")) {
            m_read.index = false;
        } else if (is(u"nofollow")) {
            m_read.follow = false;
        } else if (pairWord) {
            // index, follow and all say what holds without them
        } else if (const qsizetype colon = word.indexOf(u':'); colon >= 0) {
            m_directiveFrom = at;
            m_directiveEnd = end;
            m_value = colon == word.size() - 1 ? Value::Due : Value::Given;
            m_dueTakesNone = word.left(colon).compare(u"max-image-preview", Qt::CaseInsensitive) == 0;
        } else {
            addDirective(word.toString(), namesDirective(word) ? Kind::Closed : Kind::Loose);
        }
    }

    void endColonDirective(const QString &content)
    {
        if (m_value == Value::None)
            return;
        addDirective(content.mid(m_directiveFrom, m_directiveEnd - m_directiveFrom),
                     m_value == Value::Given ? Kind::Given : Kind::Closed);
        m_value = Value::None;
    }

    // Directives that read as one when written: the first, and the loose words after its value.
    struct Unit
    {
        QStringList directives;
        QString key; // case-folded, as written
        bool takesLoose = false;
        bool grown = false; // took loose words after it was compared with the units before

        explicit operator bool() const { return !directives.isEmpty(); }
        void add(QString directive)
        {
            if (!directives.isEmpty())
                key += u',';
            key += directive.toCaseFolded();
            directives.append(std::move(directive));
        }
    };

    // The candidate is the unit being read. The pending unit is the last one kept: when a candidate
    // is dropped as one kept before, the loose words after it join the pending unit, as they will
    // when the written value is read.
    void addDirective(QString directive, Kind kind)
    {
        if (kind == Kind::Loose) {
            if (m_candidate.takesLoose) {
                m_candidate.add(std::move(directive));
                return;
            }
            if (!m_candidate && m_pending.takesLoose) {
                m_pending.add(std::move(directive));
                m_pending.grown = true;
                return;
            }
        }
        settleCandidate();
        m_candidate.add(std::move(directive));
        m_candidate.takesLoose = kind == Kind::Given;
        if (!m_candidate.takesLoose)
            settleCandidate();
    }

    void settleCandidate()
    {
        if (!m_candidate)
            return;
        if (m_seen.contains(m_candidate.key) || (m_pending && m_pending.key == m_candidate.key)) {
            m_candidate = Unit();
            return;
        }
        settlePending();
        m_pending = std::exchange(m_candidate, Unit());
    }

    void settlePending()
    {
        if (!m_pending)
            return;
        if (!m_pending.grown || !m_seen.contains(m_pending.key)) {
            m_seen.insert(m_pending.key);
            m_read.others.append(m_pending.directives);
        }
        m_pending = Unit();
    }

    RobotsDirectives m_read;
    Value m_value = Value::None; // of the directive with a colon being read
    bool m_dueTakesNone = false;
    qsizetype m_directiveFrom = 0;
    qsizetype m_directiveEnd = 0;
    Unit m_candidate;
    Unit m_pending;
    QSet<QString> m_seen; // keys of the units kept but the pending one
};

} // namespace

RobotsDirectives ReadRobots(const QString &content)
{
    RobotsReader reader;
    reader.Read(content);
    return reader.Take();
}

RobotsDirectives PageRobots(const HTMLFileParser &page)
{
    RobotsReader reader;
    for (const QString &content : page.MetaContents(u"robots"_s))
        reader.Read(content);
    return reader.Take();
}
