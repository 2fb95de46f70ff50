#pragma once

#include <QString>

#include <memory>

// Checks single words against an installed Hunspell dictionary. Without a dictionary (none
// installed, or Pagelark built without Hunspell) every word passes and HasDictionary() is false.
class SpellChecker
{
public:
    // Looks in folder for "<localeName>.aff/.dic", then for en_US.
    explicit SpellChecker(const QString &folder = QStringLiteral("/usr/share/hunspell"),
                          const QString &localeName = QString());
    ~SpellChecker();
    SpellChecker(const SpellChecker &) = delete;
    SpellChecker &operator=(const SpellChecker &) = delete;

    // The checker for the user's locale, loaded once.
    static std::shared_ptr<SpellChecker> ForUser();

    bool HasDictionary() const;
    QString DictionaryName() const { return mDictionaryName; }
    bool IsCorrect(const QString &word) const;

private:
    struct Engine;
    std::unique_ptr<Engine> mEngine;
    QString mDictionaryName;
};
