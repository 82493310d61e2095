// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/NameLikeWords.h"

#include "enhance/EnglishWords.h"
#include "enhance/NameWordSense.h"
#include "medication/DrugLexicon.h"
#include "records/PersonalTitles.h"

#include <QRegularExpression>
#include <QSet>

namespace vantrel {

namespace {

/// A title before a capitalised word, two capitalised words on one line, a relation or carer before one.
bool holdsNamePhrase(const QString& text) {
    static const QRegularExpression nameShape = [] {
        // A capitalised word: "Lee", "O'Brien", "McAdam", "Osei-Lindqvist"; never all capitals ("ECG").
        const QString word = QStringLiteral("\\p{Lu}(?:['\u2019]\\p{Lu})?\\p{Ll}[\\p{L}'\u2019\\-]*");
        QStringList titles; // as written before a name: "Dr", "Mrs"
        for (const QString& title : personalTitles())
            titles.append(title.left(1).toUpper() + title.mid(1));
        // Said of a relative or carer, one given name is the whole name: "his wife Maria", "her son, Tom".
        const QString relations = QStringLiteral(
            "wife|husband|partner|spouse|fianc\u00e9e?|son|daughter|child|mother|father|mum|mom|dad|brother|sister|"
            "sibling|grandson|granddaughter|grandmother|grandfather|grandma|grandpa|aunt|uncle|niece|nephew|cousin|"
            "carer|caregiver|guardian|friend|neighbou?r|stepson|stepdaughter|stepmother|stepfather");
        QRegularExpression expression(QStringLiteral("\\b(?:") + titles.join(QLatin1Char('|')) +
                                      QStringLiteral(")\\.?\\s+") + word + QStringLiteral("|\\b") + word +
                                      QStringLiteral("[ \\t]+") + word + QStringLiteral("|\\b(?i:") + relations +
                                      QStringLiteral("),?[ \\t]+") + word);
        expression.optimize();
        return expression;
    }();
    return nameShape.match(text).hasMatch();
}

/// Capitalised words of notes that name no person: calendar words, peoples and faiths, services.
bool namesNoPerson(const QString& lower) {
    static const QSet<QString> words{
        QStringLiteral("monday"),     QStringLiteral("tuesday"),    QStringLiteral("wednesday"),
        QStringLiteral("thursday"),   QStringLiteral("friday"),     QStringLiteral("saturday"),
        QStringLiteral("sunday"),     QStringLiteral("january"),    QStringLiteral("february"),
        QStringLiteral("march"),      QStringLiteral("april"),      QStringLiteral("may"),
        QStringLiteral("june"),       QStringLiteral("july"),       QStringLiteral("august"),
        QStringLiteral("september"),  QStringLiteral("october"),    QStringLiteral("november"),
        QStringLiteral("december"),   QStringLiteral("christmas"),  QStringLiteral("easter"),
        QStringLiteral("english"),    QStringLiteral("australian"), QStringLiteral("aboriginal"),
        QStringLiteral("indigenous"), QStringLiteral("torres"),     QStringLiteral("strait"),
        QStringLiteral("islander"),   QStringLiteral("asian"),      QStringLiteral("european"),
        QStringLiteral("african"),    QStringLiteral("caucasian"),  QStringLiteral("christian"),
        QStringLiteral("muslim"),     QStringLiteral("catholic"),   QStringLiteral("jewish"),
        QStringLiteral("hindu"),      QStringLiteral("buddhist"),   QStringLiteral("mandarin"),
        QStringLiteral("cantonese"),  QStringLiteral("arabic"),     QStringLiteral("greek"),
        QStringLiteral("italian"),    QStringLiteral("vietnamese"), QStringLiteral("chinese"),
        QStringLiteral("indian"),     QStringLiteral("filipino"),   QStringLiteral("spanish"),
        QStringLiteral("french"),     QStringLiteral("german"),     QStringLiteral("medicare"),
        QStringLiteral("centrelink"), QStringLiteral("webster"),    QStringLiteral("celsius"),
        QStringLiteral("internet"),   QStringLiteral("covid"),      QStringLiteral("gram"),
    };
    return words.contains(lower);
}

/// Abbreviations written in capitals in clinical notes.
bool isAbbreviation(const QString& lower) {
    static const QSet<QString> words = [] {
        QSet<QString> set;
        for (const char* word :
             {"abg",    "acei", "acs",  "adhd",  "adl",  "aes",  "af",    "aki",  "alp",  "alt",   "ama",   "amt",
              "aod",    "arb",  "ards", "ast",   "bcc",  "bd",   "bgl",   "bmi",  "bnp",  "bp",    "bpm",   "bsl",
              "cabg",   "cap",  "cbt",  "ccf",   "cea",  "cga",  "ckd",   "cmv",  "cns",  "copd",  "cpap",  "cpr",
              "crp",    "csf",  "ct",   "ctpa",  "cva",  "cvs",  "cxr",   "dka",  "dm",   "dnr",   "doa",   "dob",
              "dvt",    "ecg",  "echo", "ed",    "eeg",  "egfr", "ent",   "esr",  "ett",  "fbc",   "fev",   "fh",
              "gcs",    "gord", "gp",   "gtn",   "hba",  "hbv",  "hcv",   "hdl",  "hdu",  "hiv",   "hpv",   "hr",
              "hrt",    "htn",  "ibs",  "icd",   "icu",  "idc",  "ihd",   "im",   "inr",  "itu",   "iud",   "iv",
              "ivc",    "ldl",  "lft",  "lfts",  "lmp",  "lmo",  "lvef",  "lvh",  "mane", "mcv",   "mdt",   "mi",
              "mri",    "mrsa", "msu",  "nad",   "nbm",  "ndis", "ng",    "nil",  "nkda", "nocte", "nsaid", "nsaids",
              "nstemi", "nsw",  "oa",   "ocp",   "od",   "ot",   "pe",    "peg",  "pet",  "pft",   "picc",  "pr",
              "prn",    "psa",  "ptsd", "pvd",   "qid",  "qld",  "ra",    "rbc",  "re",   "rr",    "rsv",   "sa",
              "sbo",    "sc",   "sle",  "sob",   "spo",  "ssri", "ssris", "stat", "std",  "stemi", "sti",   "svt",
              "tas",    "tb",   "tds",  "tft",   "tfts", "tia",  "tka",   "tsh",  "uec",  "uti",   "vic",   "vte",
              "wa",     "wbc",  "wcc",  "covid", "ocd",  "bph",  "turp",  "ercp", "eus",  "ogd",   "osa",   "pcos",
              "pid",    "rhd",  "ttp",  "ua",    "urti", "lrti", "ivdu",  "etoh", "pmhx", "hx",    "dx",    "rx",
              "tx",     "sx",   "nok",  "gpmp",  "na",   "hb",   "cr",    "ca",   "mg",   "fe",    "cl",    "ph",
              "fx",     "ix",   "mx",   "pt",    "wt",   "ht",   "mrn",   "urn",  "umrn", "ur",    "id",    "tca",
              "acat",   "acas", "rac",  "racf",  "ndis", "dva",  "pbs",   "tga",  "mbs",  "ahpra"})
            set.insert(QString::fromLatin1(word));
        return set;
    }();
    return words.contains(lower);
}

/// Words of the medical vocabulary the application ships: its drug names and the clinical words its drug-name
/// corrector keeps apart.
bool isClinicalWord(const QString& lower) {
    static const QSet<QString> words = [] {
        QSet<QString> set = DrugLexicon::stopWords();
        for (const QString& name : DrugLexicon::allNames()) {
            for (const QString& part :
                 name.toLower().split(QRegularExpression(QStringLiteral("[^\\p{L}]+")), Qt::SkipEmptyParts))
                set.insert(part);
        }
        return set;
    }();
    return words.contains(lower);
}

/// The word without a possessive ending: "Maria's" → "Maria".
QString withoutPossessive(const QString& word) {
    for (const QString& ending :
         {QStringLiteral("'s"), QStringLiteral("\u2019s"), QStringLiteral("'"), QStringLiteral("\u2019")}) {
        if (word.endsWith(ending, Qt::CaseInsensitive))
            return word.chopped(ending.size());
    }
    return word;
}

/// Whether the word at `start` opens a sentence, a line or an item, where any word is capitalised.
bool opensSentence(const QString& text, qsizetype start) {
    qsizetype at = start - 1;
    while (at >= 0 && (text.at(at) == QLatin1Char(' ') || text.at(at) == QLatin1Char('\t')))
        --at;
    if (at < 0)
        return true;
    if (text.at(at) == QLatin1Char('-') && at == start - 1)
        return false; // a hyphen inside a word ("Osei-Lindqvist"); one before a space marks an item
    static const QString openers = QStringLiteral(".!?:;\n\r\u2022*-(\"\u201C");
    return openers.contains(text.at(at));
}

/// Whether one word of `text` (a run of letters, no hyphen) looks like a name on its own.
bool looksLikeName(const QString& text, qsizetype start, qsizetype length) {
    const QString word = text.mid(start, length);
    const QString lower = word.toLower();
    if (word.size() < 2 || namesNoPerson(lower) || isAbbreviation(lower) || isClinicalWord(lower) ||
        personalTitles().contains(lower))
        return false;
    if (word == word.toUpper()) // in capitals: a name unless it is a word or a known abbreviation
        return word.size() >= 3 && (EnglishWords::isProperNoun(lower) || !EnglishWords::isCommon(lower));
    if (!word.at(0).isUpper())
        return false; // lower-case names are beyond what a word list can tell
    if (!standsAsName(text, start, length))
        return false;
    // A word the dictionaries know only as a name ("Quellan" is unknown, "Anna" a name), or, inside a sentence,
    // one they know as a name as well as a word ("Maria", "Rose").
    const bool properNoun = EnglishWords::isProperNoun(lower);
    if (word.size() == 2 && !properNoun)
        return false; // "Na", "Hb": two letters unknown as a name are a symbol or an abbreviation
    if (!EnglishWords::isCommon(lower))
        return properNoun || !opensSentence(text, start);
    return properNoun && !opensSentence(text, start);
}

/// Initials before a word that is a name or no word at all: "A. Quellan", "A.B. Smith", "J Smith"; not "Hep B.
/// Review" nor the article in "A Review".
bool holdsInitialledName(const QString& text) {
    static const QRegularExpression initialled(
        QStringLiteral("\\b(?:(?:\\p{Lu}\\.\\s*)+|[B-HJ-Z]\\s+)(\\p{Lu}\\p{Ll}[\\p{L}'\u2019\\-]*)"));
    for (auto it = initialled.globalMatch(text); it.hasNext();) {
        const QString lower = withoutPossessive(it.next().captured(1)).toLower();
        if (!isClinicalWord(lower) && !namesNoPerson(lower) &&
            (EnglishWords::isProperNoun(lower) || !EnglishWords::isCommon(lower)))
            return true;
    }
    return false;
}

/// Any single word that looks like a name; the parts of a hyphenated word each count.
bool holdsNameLikeWord(const QString& text) {
    static const QRegularExpression word(QStringLiteral("\\p{L}+(?:['\u2019]\\p{L}+)*(?:['\u2019]s?)?"));
    for (auto it = word.globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        if (looksLikeName(text, match.capturedStart(), withoutPossessive(match.captured()).size()))
            return true;
    }
    return false;
}

} // namespace

bool holdsNameLikeWords(const QString& text) {
    // One spelling of letters: a name written with combining accents is the name with composed ones.
    const QString composed = text.normalized(QString::NormalizationForm_C);
    return holdsNamePhrase(composed) || holdsInitialledName(composed) || holdsNameLikeWord(composed);
}

} // namespace vantrel
