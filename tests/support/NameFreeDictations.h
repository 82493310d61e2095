// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QList>
#include <QRandomGenerator>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel::test {

/**
 * Dictations that name no person, rich in the capitalised words notes hold: hospitals and their short names,
 * health services, cities and countries, eponymous diseases, signs, scores, tests and devices, capitalised
 * abbreviations and scores (with digits, plurals, mixed case), trade names of drugs, headings and sentences
 * that open with a capitalised verb before one of them. Written apart from the word lists the name-like check
 * reads, to measure how often it asks about a name that is not there. The same seed gives the same dictations.
 */
inline QList<QString> nameFreeDictations(int count, quint32 seed = 73) {
    // One generator makes all the choices, in sequence: the length of a dictation, each sentence
    // form, then the words that fill it. Adding an entry to a list or a form to `sentences`
    // therefore changes what a given seed produces, and figures measured before and after such an
    // edit are not over the same texts.
    QRandomGenerator random(seed);
    // Draws an index from 0 to size - 1, so the list must not be empty. The generator is captured
    // by reference: a copy would start from the same state and leave the shared sequence where it
    // was.
    const auto pick = [&random](const QStringList& from) { return from.at(int(random.bounded(quint32(from.size())))); };
    // Entries bring their own article, because the sentences put them straight after "from", "to"
    // or "at": "Referred to the Austin for review." Several hold what reads as a first name and a
    // surname, as in John Hunter Hospital, and are the hard cases: the capitals look like a
    // person's, and only the words around them show a place.
    const QStringList hospitals{"Royal Melbourne Hospital",
                                "the Austin",
                                "the Alfred",
                                "Box Hill Hospital",
                                "Monash Medical Centre",
                                "Western Health",
                                "Sunshine Hospital",
                                "Royal Prince Alfred Hospital",
                                "Westmead Hospital",
                                "John Hunter Hospital",
                                "Royal North Shore Hospital",
                                "Princess Alexandra Hospital",
                                "the Mater",
                                "Gold Coast University Hospital",
                                "Royal Adelaide Hospital",
                                "Flinders Medical Centre",
                                "Fiona Stanley Hospital",
                                "Sir Charles Gairdner Hospital",
                                "Royal Hobart Hospital",
                                "Canberra Hospital",
                                "Royal Darwin Hospital",
                                "Auckland City Hospital",
                                "Middlemore Hospital",
                                "Christchurch Hospital",
                                "Wellington Hospital",
                                "Waikato Hospital",
                                "Starship",
                                "Peter Mac",
                                "St Vincent's Hospital",
                                "Epworth Richmond",
                                "Cabrini",
                                "Lady Cilento"};
    // Follows "moved from" and "Travelled to", so "the Gold Coast" keeps its lower-case article.
    // Two-word places such as Wagga Wagga have the shape of a full name without being one.
    const QStringList places{"Geelong",    "Ballarat", "Bendigo",        "Hobart",      "Townsville", "Cairns",
                             "Perth",      "Brisbane", "Sydney",         "Melbourne",   "Adelaide",   "Darwin",
                             "Auckland",   "Dunedin",  "Christchurch",   "New Zealand", "Fiji",       "Samoa",
                             "Queensland", "Tasmania", "the Gold Coast", "Wagga Wagga", "Toowoomba",  "Mildura"};
    // Follows "Linked in with" and "Referral to". The mix of shapes is deliberate material for the
    // check: capitals only (DVA), small words between capitals (Meals on Wheels), a capital inside
    // a word (BreastScreen) and no capital at all (headspace).
    const QStringList services{
        "Lifeline",           "My Aged Care",  "the NDIS",     "Centrelink",  "Meals on Wheels", "Hospital in the Home",
        "Beyond Blue",        "headspace",     "Quitline",     "DVA",         "Medicare",        "the Heart Foundation",
        "Dementia Australia", "Carer Gateway", "Healthdirect", "BreastScreen"};
    // Surnames that stand for a disease, sign or device, many with a possessive or a hyphen. They
    // share three sentence forms, so the grammar can come out odd, as in "Known a Foley catheter,
    // stable."; what matters is the capitalised surname among ordinary words. Two entries have
    // accented letters, which QString reads as UTF-8, so the file has to stay in that encoding.
    const QStringList eponyms{"Hashimoto's thyroiditis",
                              "a Holter monitor",
                              "the Glasgow Coma Scale",
                              "Lewy body dementia",
                              "Parkinson's disease",
                              "Crohn's disease",
                              "Barrett's oesophagus",
                              "Bell's palsy",
                              "Graves' disease",
                              "Cushing's syndrome",
                              "Addison's disease",
                              "Raynaud's phenomenon",
                              "Dupuytren's contracture",
                              "a Colles fracture",
                              "a Baker's cyst",
                              "Meniere's disease",
                              "a Wells score of 2",
                              "an Epley manoeuvre",
                              "a Dix-Hallpike test",
                              "a positive Romberg's test",
                              "an upgoing Babinski sign",
                              "a Trendelenburg gait",
                              "Osgood-Schlatter disease",
                              "Guillain-Barré syndrome",
                              "Sjögren's syndrome",
                              "Hodgkin lymphoma",
                              "Alzheimer's dementia",
                              "Down syndrome",
                              "Achilles tendinopathy",
                              "a Foley catheter",
                              "a Hickman line",
                              "a Doppler ultrasound",
                              "a Mirena",
                              "an Apgar of 9",
                              "a Gleason score of 7",
                              "a Whipple procedure",
                              "a Hartmann's procedure",
                              "a Nissen fundoplication",
                              "Tourette syndrome",
                              "the Epworth Sleepiness Scale"};
    // Some entries carry a value or a noun (GCS 15, MRI brain), so a capitalised token also turns
    // up with a number or a lower-case word beside it. Two of the forms draw from this list twice,
    // independently, and may name the same entry both times: "Plan: AF and AF."
    const QStringList abbreviations{"CT KUB",
                                    "ADLs",
                                    "PHQ-9",
                                    "MCS",
                                    "DRE",
                                    "TTE",
                                    "DEXA",
                                    "DOAC",
                                    "MMSE",
                                    "CHA2DS2-VASc",
                                    "urine ACR",
                                    "EPDS",
                                    "FBE",
                                    "UEC",
                                    "LFTs",
                                    "HbA1c",
                                    "eGFR",
                                    "TSH",
                                    "CRP",
                                    "ECG",
                                    "CXR",
                                    "MRI brain",
                                    "OPG",
                                    "NIHSS",
                                    "GCS 15",
                                    "AUDIT-C",
                                    "K10",
                                    "DASS-21",
                                    "an ACE inhibitor",
                                    "an SGLT2 inhibitor",
                                    "CPAP",
                                    "BiPAP",
                                    "a PEG",
                                    "TOE",
                                    "OGD",
                                    "FOBT",
                                    "a CTPA",
                                    "HAS-BLED",
                                    "MoCA",
                                    "GAD-7",
                                    "IADLs",
                                    "BPPV",
                                    "NSTEMI",
                                    "AF",
                                    "T2DM",
                                    "CKD stage 3",
                                    "LVEF 55%",
                                    "INR"};
    // Each is a single capitalised word, and the forms set it after a verb that opens the
    // sentence. "Continue Lyrica" or "Cease Somac" thus puts two capitalised words side by side,
    // as a first name and surname would stand. The "5 mg daily" is fixed whatever the drug, so the
    // doses are not meant to be realistic.
    const QStringList brands{"Eliquis",  "Ventolin",  "Panadol",  "Nurofen",   "Lipitor", "Xarelto",
                             "Ozempic",  "Jardiance", "Seretide", "Symbicort", "Endone",  "Targin",
                             "Lyrica",   "Zoloft",    "Lexapro",  "Valium",    "Stilnox", "Coloxyl",
                             "Movicol",  "Somac",     "Nexium",   "Crestor",   "Norvasc", "Coversyl",
                             "Micardis", "Forxiga",   "Janumet",  "Prolia",    "Caltrate"};
    // Functions rather than finished strings, so that every use draws new words. They capture the
    // lists and `pick` by reference and must not outlive this call. The forms are equally likely,
    // so a list's share follows the number of forms that use it: hospitals have 3 of the 20,
    // brands 4, and the last two forms hold no drawn word. Where there are two markers, one arg()
    // call fills both in a single pass, so inserted text such as "LVEF 55%" is not searched for
    // markers.
    const QList<std::function<QString()>> sentences{
        [&] { return QStringLiteral("Recently discharged from %1 after a fall.").arg(pick(hospitals)); },
        [&] { return QStringLiteral("Referred to %1 for review.").arg(pick(hospitals)); },
        [&] { return QStringLiteral("Seen in ED at %1 last week.").arg(pick(hospitals)); },
        [&] { return QStringLiteral("Recently moved from %1.").arg(pick(places)); },
        [&] { return QStringLiteral("Travelled to %1 in March, back for two weeks.").arg(pick(places)); },
        [&] { return QStringLiteral("Linked in with %1.").arg(pick(services)); },
        [&] { return QStringLiteral("Referral to %1 discussed and accepted.").arg(pick(services)); },
        [&] { return QStringLiteral("Background of %1.").arg(pick(eponyms)); },
        [&] { return QStringLiteral("Known %1, stable.").arg(pick(eponyms)); },
        [&] { return QStringLiteral("Examination showed %1.").arg(pick(eponyms)); },
        [&] { return QStringLiteral("Plan: %1 and %2.").arg(pick(abbreviations), pick(abbreviations)); },
        [&] { return QStringLiteral("%1 and %2 were normal.").arg(pick(abbreviations), pick(abbreviations)); },
        [&] { return QStringLiteral("Request %1.").arg(pick(abbreviations)); },
        [&] { return QStringLiteral("Continue %1 as prescribed.").arg(pick(brands)); },
        [&] { return QStringLiteral("Started %1 5 mg daily.").arg(pick(brands)); },
        [&] { return QStringLiteral("Cease %1, start %2.").arg(pick(brands), pick(brands)); },
        [&] { return QStringLiteral("Uses %1 as needed.").arg(pick(brands)); },
        [&] { return QStringLiteral("Independent with %1.").arg(pick(abbreviations)); },
        [&] { return QStringLiteral("Review in two weeks with results."); },
        [&] { return QStringLiteral("Chest clear, heart sounds dual, no oedema."); },
    };
    QList<QString> dictations;
    // `count` takes no part in the draws, so with the same seed a longer run begins with the
    // dictations of a shorter one. Zero or less gives an empty list.
    for (int index = 0; index < count; ++index) {
        QStringList text;
        // bounded(3u) gives 0, 1 or 2, so a dictation has three to five sentences.
        const int length = 3 + int(random.bounded(3u));
        // Forms are drawn with replacement: a dictation may use one twice, usually with other
        // words in it.
        for (int sentence = 0; sentence < length; ++sentence)
            text.append(sentences.at(int(random.bounded(quint32(sentences.size()))))());
        // Each form ends with its own full stop, so a space is enough to join them, and the
        // capital that opens the next sentence follows a full stop as it would in a note.
        dictations.append(text.join(QLatin1Char(' ')));
    }
    return dictations;
}

} // namespace vantrel::test
