// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/NameLikeWords.h"

#include "enhance/ClinicalVocabulary.h"
#include "enhance/EnglishWords.h"
#include "enhance/NameWordSense.h"
#include "medication/DrugLexicon.h"
#include "records/PersonalTitles.h"

#include <QRegularExpression>
#include <QSet>

#include <algorithm>

namespace vantrel {

namespace {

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

/// Words that join a name to what follows it, never the clinical word an eponym names.
bool isJoiningWord(const QString& lower) {
    static const QSet<QString> words{QStringLiteral("and"),    QStringLiteral("with"), QStringLiteral("for"),
                                     QStringLiteral("called"), QStringLiteral("or"),   QStringLiteral("of")};
    return words.contains(lower);
}

/// A capitalised medical term standing as the term: one that is no name wherever it stands ("Xarelto"), unless
/// the dictionaries know it as a name after all; an eponym ("Barrett", "Lewy") or a medical word capitalised
/// ("Doppler") only where a medical word follows ("Barrett's oesophagus", "Lewy body dementia", "a Doppler
/// ultrasound").
bool isTermHere(const QString& text, qsizetype end, const QString& lower) {
    const bool listed = ClinicalVocabulary::isProperTerm(lower);
    if (!listed && !ClinicalVocabulary::isEponym(lower) && !ClinicalVocabulary::isMedicalWord(lower))
        return false;
    static const QRegularExpression next(QStringLiteral("\\G(?:['\u2019]s?)?[ \\t]+(\\p{L}+)"));
    const QRegularExpressionMatch following = next.match(text, end);
    if (following.hasMatch()) {
        const QString word = following.captured(1).toLower();
        if (!isJoiningWord(word) &&
            (ClinicalVocabulary::isMedicalWord(word) || ClinicalVocabulary::isAbbreviation(word)))
            return true;
    }
    return listed && !EnglishWords::isProperNoun(lower);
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
    if (text.at(at) == QLatin1Char('.') && at >= 1 && text.at(at - 1).isUpper() &&
        (at == 1 || !text.at(at - 2).isLetter()))
        return false; // the full stop of an initial ("A. Quellan") ends no sentence
    static const QString openers = QStringLiteral(".!?:;\n\r\u2022*-(\"\u201C");
    return openers.contains(text.at(at));
}

/// One word of the text: a run of letters, a part of a hyphenated word.
struct Word {
    qsizetype start = 0;
    qsizetype length = 0; ///< without a possessive ending
    QString text;
    QString lower;
};

/// Whether `word` of `text` is a word of the note rather than a name wherever it stands: a calendar word, a
/// people, an abbreviation, a clinical word or term, a place, a service or a title.
bool isNoteWord(const QString& text, const Word& word) {
    // A medical term is written in lower case: capitalised inside a sentence it may be a surname ("Abernethy").
    const bool medicalTerm = ClinicalVocabulary::isMedicalWord(word.lower) &&
                             (word.text == word.text.toUpper() || opensSentence(text, word.start));
    return medicalTerm || namesNoPerson(word.lower) || isAbbreviation(word.lower) ||
           ClinicalVocabulary::isAbbreviation(word.lower) || isClinicalWord(word.lower) ||
           ClinicalVocabulary::isPlaceOrService(word.lower) || personalTitles().contains(word.lower) ||
           isTermHere(text, word.start + word.length, word.lower);
}

/// An abbreviation's plural in capitals: "ADLs", "GPs".
bool isAbbreviationPlural(const Word& word) {
    if (word.text.size() < 3 || !word.text.endsWith(QLatin1Char('s')))
        return false;
    const QString stem = word.text.chopped(1);
    return stem == stem.toUpper() &&
           (isAbbreviation(stem.toLower()) || ClinicalVocabulary::isAbbreviation(stem.toLower()));
}

/// Whether `word` is capitalised as a name is: a capital, then a small letter ("Lee", "McAdam", "O'Brien").
bool isCapitalised(const Word& word) {
    return word.text.size() >= 2 && word.text.at(0).isUpper() && word.text != word.text.toUpper();
}

/// Whether `word` looks like a name on its own.
bool looksLikeName(const QString& text, const Word& word) {
    if (word.text.size() < 2 || isNoteWord(text, word) || isAbbreviationPlural(word))
        return false;
    const QString& lower = word.lower;
    if (word.text == word.text.toUpper()) // in capitals: a name unless it is a word or a known abbreviation
        return word.text.size() >= 3 && (EnglishWords::isProperNoun(lower) || !EnglishWords::isCommon(lower));
    if (!word.text.at(0).isUpper())
        return false; // lower-case names are beyond what a word list can tell
    if (!standsAsName(text, word.start, word.length))
        return false;
    // A word the dictionaries know only as a name ("Anna"), or no word at all ("Quellan"), wherever it stands;
    // one they know as a name as well as a word ("Maria", "Rose") only inside a sentence.
    const bool properNoun = EnglishWords::isProperNoun(lower);
    if (word.text.size() == 2 && !properNoun)
        return false; // "Na", "Hb": two letters unknown as a name are a symbol or an abbreviation
    if (!EnglishWords::isCommon(lower))
        return true;
    return properNoun && !opensSentence(text, word.start);
}

/// Whether `word` may be part of a name of several words: capitalised, not a word of the note, and not a common
/// word that is capitalised only because it opens a sentence (that one is judged on its own).
bool mayBeNamePart(const QString& text, const Word& word) {
    if (!isCapitalised(word) || isNoteWord(text, word) || !standsAsName(text, word.start, word.length))
        return false;
    return !(opensSentence(text, word.start) && EnglishWords::isCommon(word.lower) &&
             !EnglishWords::isProperNoun(word.lower));
}

/// Whether `word` reads as a name rather than as a word: the dictionaries know it as a name, or not at all.
bool readsAsName(const Word& word) {
    return EnglishWords::isProperNoun(word.lower) || !EnglishWords::isCommon(word.lower);
}

/// The words of `text`, hyphenated ones in their parts; none of a token with a digit ("PHQ-9", "CHA2DS2-VASc").
QList<Word> wordsOf(const QString& text) {
    static const QRegularExpression token(
        QStringLiteral("[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*(?:-[\\p{L}\\p{N}]+(?:['\u2019][\\p{L}\\p{N}]+)*)*"
                       "(?:['\u2019]s?)?"));
    static const QRegularExpression part(QStringLiteral("\\p{L}+(?:['\u2019]\\p{L}+)*(?:['\u2019]s?)?"));
    QList<Word> words;
    for (auto tokens = token.globalMatch(text); tokens.hasNext();) {
        const QRegularExpressionMatch match = tokens.next();
        const QString written = match.captured();
        if (std::any_of(written.cbegin(), written.cend(), [](QChar c) { return c.isDigit(); }))
            continue;
        for (auto parts = part.globalMatch(written); parts.hasNext();) {
            const QRegularExpressionMatch piece = parts.next();
            Word word;
            word.start = match.capturedStart() + piece.capturedStart();
            word.text = withoutPossessive(piece.captured());
            word.length = word.text.size();
            word.lower = word.text.toLower();
            words.append(word);
        }
    }
    return words;
}

/// Whether only spaces stand between `a` and `b`, or one line break where each opens its line and the
/// dictionaries hold neither as a common word ("Aroha\nKowalski").
bool adjoin(const QString& text, const Word& a, const Word& b) {
    const QStringView between = QStringView(text).sliced(a.start + a.length, b.start - a.start - a.length);
    if (between.isEmpty() || !std::all_of(between.cbegin(), between.cend(), [](QChar c) { return c.isSpace(); }))
        return false;
    if (between.count(QLatin1Char('\n')) == 0)
        return !between.contains(QLatin1Char('\r'));
    return between.count(QLatin1Char('\n')) == 1 && !EnglishWords::isCommon(a.lower) &&
           !EnglishWords::isCommon(b.lower);
}

/// The findings of one scan, as the text writes them, distinct, in text order.
class Findings {
public:
    explicit Findings(const QString& text) : m_text(text) {}

    void add(qsizetype start, qsizetype end) {
        for (const auto& [from, to] : m_found) {
            if (start < to && from < end)
                return; // inside what was found already
        }
        m_found.append({start, end});
    }
    bool covers(qsizetype at) const {
        return std::any_of(m_found.cbegin(), m_found.cend(),
                           [at](const std::pair<qsizetype, qsizetype>& f) { return f.first <= at && at < f.second; });
    }
    QStringList words() {
        std::sort(m_found.begin(), m_found.end());
        QStringList words;
        for (const auto& [from, to] : m_found) {
            const QString written = m_text.mid(from, to - from).simplified(); // one line in the question
            if (!words.contains(written))
                words.append(written);
        }
        return words;
    }

private:
    const QString& m_text;
    QList<std::pair<qsizetype, qsizetype>> m_found;
};

/// The capitalised word after a title, a relation or carer, or initials: "Dr Lee", "his wife Maria", "A.
/// Quellan"; only the name is found.
void findAfterLeadIns(const QString& text, const QList<Word>& words, Findings& found) {
    static const QRegularExpression leadIn = [] {
        QStringList titles; // as written before a name: "Dr", "Mrs"
        for (const QString& title : personalTitles())
            titles.append(title.left(1).toUpper() + title.mid(1));
        // Said of a relative or carer, one given name is the whole name: "his wife Maria", "her son, Tom".
        const QString relations = QStringLiteral(
            "wife|husband|partner|spouse|fianc\u00e9e?|son|daughter|child|mother|father|mum|mom|dad|brother|sister|"
            "sibling|grandson|granddaughter|grandmother|grandfather|grandma|grandpa|aunt|uncle|niece|nephew|cousin|"
            "carer|caregiver|guardian|friend|neighbou?r|stepson|stepdaughter|stepmother|stepfather");
        QRegularExpression expression(
            QStringLiteral("(?:\\b(?:") + titles.join(QLatin1Char('|')) + QStringLiteral(")\\.?\\s+|\\b(?i:") +
            relations + QStringLiteral("),?[ \\t]+|(?<initials>\\b(?:(?:\\p{Lu}\\.\\s*)+|[B-HJ-Z]\\s+)))$"));
        expression.optimize();
        return expression;
    }();
    for (qsizetype index = 0; index < words.size(); ++index) {
        const Word& word = words.at(index);
        if (!isCapitalised(word))
            continue;
        const qsizetype from = std::max<qsizetype>(0, word.start - 24);
        const QString before = text.mid(from, word.start - from);
        const QRegularExpressionMatch match = leadIn.match(before);
        if (!match.hasMatch())
            continue;
        // After a title or a relation any capitalised word is a name ("his wife Sydney"); after initials only one
        // that reads as a name: not "Hep B. Review" nor the article in "A Review".
        if (match.capturedStart(u"initials") >= 0 && (isNoteWord(text, word) || !readsAsName(word)))
            continue;
        found.add(word.start, word.start + word.length);
    }
}

/// Two words that may be parts of one name, side by side, at least one of them reading as a name: "Anna
/// Quellan", "Saul Marlow"; not "Mental Health", nor "Continue Eliquis".
void findNamesOfSeveralWords(const QString& text, const QList<Word>& words, Findings& found) {
    for (qsizetype index = 0; index + 1 < words.size(); ++index) {
        const Word& a = words.at(index);
        const Word& b = words.at(index + 1);
        if (!adjoin(text, a, b) || !mayBeNamePart(text, a) || !mayBeNamePart(text, b))
            continue;
        if (readsAsName(a) || readsAsName(b))
            found.add(a.start, b.start + b.length);
    }
}

} // namespace

QStringList nameLikeWords(const QString& text) {
    // One spelling of letters: a name written with combining accents is the name with composed ones. The
    // phrases of the vocabulary ("Royal Melbourne Hospital") are lowered first, as words of the note.
    const QString composed = ClinicalVocabulary::withPhrasesLowered(text.normalized(QString::NormalizationForm_C));
    const QList<Word> words = wordsOf(composed);
    Findings found(composed);
    // A whole name first, so that "Dr Ingrid Halvorsen" is asked about as "Ingrid Halvorsen".
    findNamesOfSeveralWords(composed, words, found);
    findAfterLeadIns(composed, words, found);
    for (const Word& word : words) {
        if (!found.covers(word.start) && looksLikeName(composed, word))
            found.add(word.start, word.start + word.length);
    }
    return found.words();
}

bool holdsNameLikeWords(const QString& text) { return !nameLikeWords(text).isEmpty(); }

} // namespace vantrel
