/*
 * Looks words up in a Hunspell dictionary that the constructor picks once and keeps for the
 * object's life. Each word is first turned into the dictionary's own encoding, since Hunspell
 * matches bytes. Where no engine was made, a lookup answers true, so callers can ask without
 * checking first.
 */
#include "mainwindow/ui/SpellChecker.h"

#include <QFileInfo>
#include <QLocale>
#include <QStringEncoder>

#ifdef PAGELARK_HAVE_HUNSPELL
#include <hunspell.hxx>
#endif

using namespace Qt::StringLiterals;

struct SpellChecker::Engine
{
#ifdef PAGELARK_HAVE_HUNSPELL
    Engine(const QString &aff, const QString &dic)
        : hunspell(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData())
    {
        const QString encoding = QString::fromStdString(hunspell.get_dict_encoding());
        utf8 = encoding.compare(u"UTF-8"_s, Qt::CaseInsensitive) == 0;
        if (!utf8) {
            // Latin-1 serves dictionaries whose encoding Qt cannot convert to.
            QStringEncoder probe(encoding.toLatin1().constData());
            if (probe.isValid())
                encodingName = encoding.toLatin1();
        }
    }

    // The bytes must match the dictionary's: "é" is C3 A9 in UTF-8 but the single byte E9 in
    // Latin-1, and the wrong form would make a correct word fail.
    std::string encode(const QString &word) const
    {
        if (utf8)
            return word.toStdString();
        if (!encodingName.isEmpty()) {
            // A new encoder for each word, so that no conversion state carries over from the last.
            QStringEncoder encoder(encodingName.constData());
            const QByteArray bytes = encoder.encode(word);
            return std::string(bytes.constData(), size_t(bytes.size()));
        }
        const QByteArray bytes = word.toLatin1();
        return std::string(bytes.constData(), size_t(bytes.size()));
    }

    mutable Hunspell hunspell;
    bool utf8 = true;
    QByteArray encodingName;
#endif
};

SpellChecker::SpellChecker(const QString &folder, const QString &localeName)
{
#ifdef PAGELARK_HAVE_HUNSPELL
    const QString wanted = localeName.isEmpty() ? QLocale::system().name() : localeName;
    for (const QString &name : { wanted, u"en_US"_s }) {
        const QString aff = folder + u'/' + name + u".aff"_s;
        const QString dic = folder + u'/' + name + u".dic"_s;
        // Both files must be there: with de_DE.aff but no de_DE.dic, the loop moves on to en_US.
        if (!QFileInfo(aff).isFile() || !QFileInfo(dic).isFile())
            continue;
        mEngine = std::make_unique<Engine>(aff, dic);
        mDictionaryName = name;
        return;
    }
#else
    Q_UNUSED(folder);
    Q_UNUSED(localeName);
#endif
}

// Defined here because unique_ptr can only delete Engine where its full definition is known.
SpellChecker::~SpellChecker() = default;

std::shared_ptr<SpellChecker> SpellChecker::ForUser()
{
    static const std::shared_ptr<SpellChecker> checker = std::make_shared<SpellChecker>();
    return checker;
}

bool SpellChecker::HasDictionary() const
{
    return mEngine != nullptr;
}

bool SpellChecker::IsCorrect(const QString &word) const
{
#ifdef PAGELARK_HAVE_HUNSPELL
    if (mEngine && !word.isEmpty())
        return mEngine->hunspell.spell(mEngine->encode(word));
#else
    Q_UNUSED(word);
#endif
    return true;
}
