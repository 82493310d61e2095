// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/DetectedSpan.h"
#include "records/PatientIdentity.h"

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <utility>

namespace vantrel::test {

/// One generated dictation, every identifier in it (as it stands in the text) and the patient it is about.
struct GeneratedDictation {
    QString text;
    QList<DetectedSpan> gold;
    PatientIdentity patient;
};

/**
 * Dictations built from invented parts the way they are spoken: the patient with and without a title, their
 * name again in capitals or by family name alone, a relative or referrer, a date of birth in one of five
 * forms, a phone number in one of seven groupings (mobiles, landlines with and without area code, nine-digit
 * numbers), a street address, sometimes a Medicare number or an e-mail address, and clinical words that hold
 * a name's letters ("Annexin"). The same seed gives the same dictations.
 */
inline QList<GeneratedDictation> generatedDictations(int count, quint32 seed = 36) {
    QRandomGenerator random(seed);
    const auto pick = [&random](const QStringList& from) { return from.at(int(random.bounded(quint32(from.size())))); };
    const auto digits = [&random](int n) {
        QString out;
        for (int i = 0; i < n; ++i)
            out.append(QChar(u'0' + int(random.bounded(10u))));
        return out;
    };
    const QStringList given{"Ann",  "Bram", "Cleo", "Dov",  "Esme", "Finn", "Gia",  "Hugo", "Ines", "Jude",
                            "Kira", "Lior", "Mae",  "Nico", "Orla", "Pia",  "Quin", "Rhea", "Saul", "Tova"};
    const QStringList family{"Lee",     "Marlow",    "Quince",    "Strand",        "Varga",
                             "Okonkwo", "Haddad",    "Lindqvist", "Ferreira",      "Nakamura",
                             "O'Brien", "Kowalczyk", "Abernethy", "Osei-Lindqvist"};
    const QStringList titles{"Mr", "Mrs", "Ms", "Dr"};
    const QStringList streets{"Currawong Street", "Banksia Road", "Lyrebird Close", "Sugargum Drive", "Wattle Avenue"};
    const QStringList suburbs{"Brunswick", "Coburg North", "Eltham", "Bendigo", "Ballarat East"};
    const QStringList months{"January", "March", "June", "August", "November"};
    // Clinical words that hold a family name inside them, which redaction must leave alone.
    const QStringList clinical{"Annexin V was normal.", "Leeway on fluids was given.", "Strandberg's sign was absent.",
                               "Marlowesque tremor was absent.", "Troponin was flat."};

    QList<GeneratedDictation> out;
    for (int i = 0; i < count; ++i) {
        GeneratedDictation d;
        const QString first = pick(given);
        const QString last = pick(family);
        const QString name = first + QLatin1Char(' ') + last;
        const QString day = QString::number(1 + random.bounded(28u));
        const QString month = QString::number(1 + random.bounded(12u));
        const QString year = QString::number(1930 + random.bounded(80u));
        QString dob;
        switch (random.bounded(5u)) {
        case 0:
            dob = day + QLatin1Char('/') + month + QLatin1Char('/') + year;
            break;
        case 1:
            dob = year + QStringLiteral("-0") + QString::number(1 + random.bounded(9u)) + QStringLiteral("-1") +
                  QString::number(random.bounded(10u));
            break;
        case 2:
            dob = day + QLatin1Char(' ') + pick(months) + QLatin1Char(' ') + year;
            break;
        case 3:
            dob = pick(months) + QLatin1Char(' ') + day + QStringLiteral(", ") + year;
            break;
        default:
            dob = day + QLatin1Char('/') + month + QLatin1Char('/') + year.right(2);
            break;
        }
        QString phone;
        switch (random.bounded(7u)) {
        case 0:
            phone = QStringLiteral("04") + digits(2) + QLatin1Char(' ') + digits(3) + QLatin1Char(' ') + digits(3);
            break;
        case 1:
            phone = QStringLiteral("04") + digits(2) + QLatin1Char('-') + digits(3) + QLatin1Char('-') + digits(3);
            break;
        case 2:
            phone = QStringLiteral("(03) 9") + digits(3) + QLatin1Char(' ') + digits(4);
            break;
        case 3:
            phone = QStringLiteral("+61 4") + digits(2) + QLatin1Char(' ') + digits(3) + QLatin1Char(' ') + digits(3);
            break;
        case 4:
            phone = QStringLiteral("0") + digits(2) + QLatin1Char('-') + digits(3) + QLatin1Char('-') + digits(3);
            break;
        case 5:
            phone = QStringLiteral("9") + digits(3) + QLatin1Char(' ') + digits(4);
            break;
        default:
            phone = QStringLiteral("02 9") + digits(3) + QLatin1Char(' ') + digits(4);
            break;
        }
        const QString address = QString::number(1 + random.bounded(300u)) + QLatin1Char(' ') + pick(streets) +
                                QStringLiteral(", ") + pick(suburbs);
        const QString relative = pick(given) + QLatin1Char(' ') + pick(family);
        const QString titled = pick(titles) + QLatin1Char(' ') + name;

        const QString again = random.bounded(2u) ? name.toUpper() : last;
        QStringList sentences{
            QStringLiteral("Review of %1, date of birth %2, of %3.").arg(titled, dob, address),
            QStringLiteral("Contact number %1.").arg(phone),
            pick(clinical),
            QStringLiteral("%1 attended with %2.").arg(again, relative),
        };
        d.gold = {{SpanCategory::personName, name, std::nullopt},  {SpanCategory::dateOfBirth, dob, std::nullopt},
                  {SpanCategory::address, address, std::nullopt},  {SpanCategory::phoneNumber, phone, std::nullopt},
                  {SpanCategory::personName, again, std::nullopt}, {SpanCategory::personName, relative, std::nullopt}};
        if (random.bounded(2u)) {
            const QString medicare = digits(4) + QLatin1Char(' ') + digits(5) + QLatin1Char(' ') + digits(1);
            sentences.append(QStringLiteral("Medicare %1.").arg(medicare));
            d.gold.append({SpanCategory::medicareOrSSN, medicare, std::nullopt});
        }
        if (random.bounded(3u) == 0) {
            const QString email = first.toLower() + QLatin1Char('.') +
                                  QString(last).remove(QLatin1Char('\'')).toLower() +
                                  QStringLiteral("@mailhost.example");
            sentences.append(QStringLiteral("E-mail %1.").arg(email));
            d.gold.append({SpanCategory::email, email, std::nullopt});
        }
        d.text = sentences.join(QLatin1Char(' '));
        d.patient = PatientIdentity{titled, dob, phone, address};
        out.append(d);
    }
    return out;
}

/// One dictation that names its patient in several ways, with the words redaction must leave as dictated.
struct NamePartDictation {
    QString text;
    QList<DetectedSpan> gold; ///< every mention of a person, as it stands in the text
    QString givenAlone;       ///< the patient's given name, said alone once
    QString keptAsDictated;   ///< a clinical phrase holding the surname as a common word or an eponym; may be empty
    PatientIdentity patient;
};

/**
 * The ending the name generators share: in half of the dictations a relative, drawn by `drawRelative`, attends;
 * then the sentences become the text and `titledName` the patient.
 */
inline NamePartDictation withAttendingRelative(QRandomGenerator& random, const auto& drawRelative,
                                               QStringList sentences, QList<DetectedSpan> gold, const QString& first,
                                               const QString& phrase, const QString& titledName) {
    if (random.bounded(2u)) {
        const QString relative = drawRelative();
        sentences.append(QStringLiteral("Attended with %1.").arg(relative));
        gold.append({SpanCategory::personName, relative, std::nullopt});
    }
    return {sentences.join(QLatin1Char(' ')), gold, first, phrase, PatientIdentity{titledName, {}, {}, {}}};
}

/**
 * Dictations that name the patient in full, then by given name alone and by title and surname, sometimes in
 * capitals, with a relative in half of them; surnames that are also common words or eponyms ("Walker",
 * "Graves") stand in their clinical sense too. The same seed gives the same dictations.
 */
inline QList<NamePartDictation> namePartDictations(int count, quint32 seed = 48) {
    QRandomGenerator random(seed);
    const auto pick = [&random](const QStringList& from) { return from.at(int(random.bounded(quint32(from.size())))); };
    const QStringList given{"Tomas", "Anya", "Bram", "Cleo", "Dov", "Esme", "Hugo", "Ines", "Kira", "Saul"};
    // Each surname with the clinical phrase that holds it as a word, or none.
    const QList<std::pair<QString, QString>> family{
        {"Walker", "She mobilises with a walker."},
        {"Graves", "Background of Graves' disease."},
        {"Parkinson", "Known Parkinson's disease."},
        {"Bell", "Old Bell's palsy has resolved."},
        {"Baker", "Works as a baker."},
        {"Tran", ""},
        {"Okonkwo", ""},
        {"Marlow", ""},
        {"Quince", ""},
        {"Lindqvist", ""},
    };
    const QStringList titles{"Mr", "Mrs", "Ms", "Dr"};
    QList<NamePartDictation> out;
    for (int i = 0; i < count; ++i) {
        const QString first = pick(given);
        const auto& [last, phrase] = family.at(int(random.bounded(quint32(family.size()))));
        const QString name = first + QLatin1Char(' ') + last;
        const QString title = pick(titles);
        const QString full = random.bounded(2u) ? name.toUpper() : name;
        QStringList sentences{QStringLiteral("Thank you for seeing %1, %2 year old.")
                                  .arg(full, QString::number(30 + random.bounded(50u))),
                              QStringLiteral("%1 is keen to start metformin.").arg(first),
                              QStringLiteral("%1 %2 was reviewed today.").arg(title, last)};
        if (!phrase.isEmpty())
            sentences.append(phrase);
        const auto relative = [&] {
            return pick(given) + QLatin1Char(' ') + family.at(int(random.bounded(5u)) + 5).first;
        };
        out.append(withAttendingRelative(random, relative, sentences,
                                         {{SpanCategory::personName, full, std::nullopt},
                                          {SpanCategory::personName, first, std::nullopt},
                                          {SpanCategory::personName, last, std::nullopt}},
                                         first, phrase, title + QLatin1Char(' ') + name));
    }
    return out;
}

/**
 * Dictations whose patient's names are also words of the note: given names that begin a sentence as a verb
 * ("Will review…", "May need…", "Hope…"), surnames that are a month, an eponym or a common word ("Review in
 * May.", "non-Hodgkin lymphoma", "Parkinson's disease", "a walker"). The patient is named in full, by given
 * name alone and by title and surname, with a relative in half of them. The same seed gives the same dictations.
 */
inline QList<NamePartDictation> homonymDictations(int count, quint32 seed = 55) {
    QRandomGenerator random(seed);
    const auto pick = [&random](const QStringList& from) { return from.at(int(random.bounded(quint32(from.size())))); };
    // Each given name with a sentence that holds it as another word, which cannot be told from the name.
    const QList<std::pair<QString, QString>> given{{"Will", "Will review in six weeks."},
                                                   {"May", "May need a statin."},
                                                   {"Hope", "Hope to see her soon."},
                                                   {"Olivia", ""},
                                                   {"Tomas", ""}};
    // Each surname with the clinical phrase that holds it as a word, plainly not the name.
    const QList<std::pair<QString, QString>> family{{"Hodgkin", "Background of non-Hodgkin lymphoma."},
                                                    {"Parkinson", "Known Parkinson's disease."},
                                                    {"May", "Review in May."},
                                                    {"Walker", "She mobilises with a walker."},
                                                    {"Bell", "Old Bell's palsy has resolved."}};
    const QStringList relatives{"Saul Marlow", "Kira Quince", "Dov Lindqvist"};
    const QStringList titles{"Mr", "Mrs", "Ms", "Dr"};
    QList<NamePartDictation> out;
    for (int i = 0; i < count; ++i) {
        const auto& [first, verb] = given.at(int(random.bounded(quint32(given.size()))));
        const auto& [last, phrase] = family.at(int(random.bounded(quint32(family.size()))));
        const QString name = first + QLatin1Char(' ') + last;
        const QString title = pick(titles);
        QStringList sentences{QStringLiteral("Thank you for seeing %1, %2 year old.")
                                  .arg(name, QString::number(30 + random.bounded(50u))),
                              QStringLiteral("%1 is keen to start metformin.").arg(first),
                              QStringLiteral("%1 %2 was reviewed today.").arg(title, last), phrase};
        if (!verb.isEmpty())
            sentences.append(verb);
        out.append(withAttendingRelative(
            random, [&] { return pick(relatives); }, sentences,
            {{SpanCategory::personName, name, std::nullopt},
             {SpanCategory::personName, first, std::nullopt},
             {SpanCategory::personName, last, std::nullopt}},
            first, phrase, title + QLatin1Char(' ') + name));
    }
    return out;
}

} // namespace vantrel::test
