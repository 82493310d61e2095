// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/RecipientPrompt.h"

#include "core/Json.h"

#include <QJsonDocument>
#include <QStringList>

#include <algorithm>
#include <utility>

namespace vantrel {

namespace {

// %1: who the clinician is (name, specialty, practice); %2: the clinician's name.
const QString promptTemplate = QString::fromUtf16(
    u"You are assisting %1.\n"
    u"\n"
    u"The text below is a referral letter about a patient that was sent TO you (it may have lab results or other pages "
    u"appended). Identify the clinician who WROTE and SIGNED it \u2014 the referrer \u2014 because that is who you "
    u"will write back to.\n"
    u"\n"
    u"Critical:\n"
    u"- The referrer is whoever SIGNED OFF at the end (after \"Kind regards\", \"Yours sincerely\", and the like) "
    u"\u2014 often the same name that appears in the letterhead at the very top of the page.\n"
    u"- You are the RECIPIENT, never the referrer. You may be named in the \"Dear ...\" line, OR in an address block "
    u"near the top (below the letterhead and date) even when the salutation is generic like \"Dear Doctor\". Any name "
    u"matching you (%2) or your practice is the recipient \u2014 never return it.\n"
    u"- Use ONLY a name that actually appears in the text. Never invent one. If the text is only results with no "
    u"referring clinician, there is no referrer.\n"
    u"\n"
    u"Return ONLY a JSON object, no prose and no code fence:\n"
    u"{\"found\": true, \"name\": \"...\", \"role\": \"gp|specialist|other\", \"practice\": \"...\", \"evidence\": "
    u"\"...\", \"patient_name\": \"...\", \"patient_dob\": \"...\", \"patient_mobile\": \"...\", \"cc\": [\"...\", "
    u"\"...\"]}\n"
    u"\n"
    u"Referrer fields:\n"
    u"- \"found\": false if you cannot identify a referrer who is not you; then omit the name fields.\n"
    u"- \"name\": the referrer's name exactly as written, including their title.\n"
    u"- \"role\": \"gp\" for a general practitioner, \"specialist\" for any other doctor or consultant, \"other\" if "
    u"unclear.\n"
    u"- \"practice\": their practice or institution if stated, else \"\".\n"
    u"- \"evidence\": the exact snippet from the text that names them (e.g. the sign-off line), copied verbatim.\n"
    u"\n"
    u"Also extract, from the same letter:\n"
    u"- \"patient_name\": the patient the letter is ABOUT (usually after \"RE:\" / \"Re:\"), exactly as written; \"\" "
    u"if unclear. This is the subject, never you and never the referrer.\n"
    u"- \"patient_dob\": the patient's date of birth if stated, exactly as written, else \"\".\n"
    u"- \"patient_mobile\": a mobile or contact phone number for the patient if stated, else \"\".\n"
    u"- \"cc\": an array of the names in any \"CC\", \"cc:\", \"c.c.\" or \"Copy to\" section \u2014 others copied on "
    u"the letter. [] if there is none.");

// These are searched for as they stand in the lower-cased, normalised letter, so an entry must be
// lower case and free of punctuation and double spaces or it can never match.
const QStringList generalPracticePhrases{"general practitioner", "general practice", "medical centre", "medical center",
                                         "family practice",      "family medical",   "family medicine"};
// Several entries are stems, so that one covers a family of words: "cardiolog" is found in both
// "cardiologist" and "cardiology". The same lower-case rule holds as for the practice phrases.
const QStringList specialistMarkers{"fracs",           "fracp",      "franzco",      "franzcp",   "franzca",
                                    "frcpa",           "franzcog",   "surgeon",      "physician", "consultant",
                                    "cardiolog",       "nephrolog",  "endocrinolog", "orthopaed", "orthoped",
                                    "gastroenterolog", "rheumatolog"};

/// The reply's object as the model wrote it; every key but "found" may be missing or null.
struct Wire {
    // Gates the referrer alone; the patient and the copies are read whatever it says.
    bool found = false;
    std::optional<QString> name;
    std::optional<QString> role;
    std::optional<QString> practice;
    std::optional<QString> evidence;
    std::optional<QString> patientName;
    std::optional<QString> patientDob;
    std::optional<QString> patientMobile;
    QStringList cc;
};

// Meant to run inside json::decode, as parse calls it, because a wrongly typed entry is reported
// by throwing.
Wire decodeWire(const QJsonDocument& document) {
    const json::ObjectReader reader(document.object(), QStringLiteral("recipient reply"));
    Wire wire;
    wire.found = reader.boolean(QStringLiteral("found"));
    wire.name = reader.optionalString(QStringLiteral("name"));
    wire.role = reader.optionalString(QStringLiteral("role"));
    wire.practice = reader.optionalString(QStringLiteral("practice"));
    wire.evidence = reader.optionalString(QStringLiteral("evidence"));
    wire.patientName = reader.optionalString(QStringLiteral("patient_name"));
    wire.patientDob = reader.optionalString(QStringLiteral("patient_dob"));
    wire.patientMobile = reader.optionalString(QStringLiteral("patient_mobile"));
    // A reply without "cc" leaves the list empty and is still accepted.
    if (const std::optional<QJsonArray> cc = reader.optionalArray(QStringLiteral("cc"))) {
        wire.cc = json::readArray<QString>(*cc, [](const QJsonValue& value) {
            // One entry that is not a string abandons the decoding of the whole object, not just
            // that entry.
            if (!value.isString())
                throw json::DecodeError("cc: expected strings");
            return value.toString();
        });
    }
    return wire;
}

/// Whether `candidate` stands in the normalised excerpt, case aside.
bool appearsIn(const QString& candidate, const QString& normalisedExcerpt) {
    // Only the candidate is normalised here; the excerpt must come in that form already. Line
    // breaks and punctuation then no longer matter: "Dr. Ann Lee" is found where the letter has
    // "Dr Ann" and "Lee" on separate lines.
    const QString normalisedCandidate = RecipientPrompt::normalised(candidate);
    // The empty check is needed because every string contains the empty one: a candidate of
    // punctuation alone, such as "...", would otherwise count as found.
    return !normalisedCandidate.isEmpty() && normalisedExcerpt.contains(normalisedCandidate, Qt::CaseInsensitive);
}

/// The name, or the clinician's practice, names the clinician.
bool namesTheUser(const QString& trimmedName, const ClinicianProfile& profile) {
    const QString name = trimmedName.toLower();
    // The last word of the profile name stands for the surname, so the model's "Dr J. Citizen" is
    // recognised for a profile named "Jane Citizen".
    const QStringList words = profile.name.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    // Surnames under three characters are not tried, since they turn up inside other names: "Li"
    // is in "Oliver".
    if (!words.isEmpty() && words.last().size() >= 3 && name.contains(words.last().toLower()))
        return true;
    // Catches a reply that gives the clinician's own practice as the signer. The minimum of four
    // characters also keeps out a blank practice name, which every name would contain.
    const QString practice = profile.practiceName.trimmed().toLower();
    return practice.size() >= 4 && name.contains(practice);
}

// Case-sensitive, so the text and the needles must both be lower case beforehand.
bool containsAny(const QString& text, const QStringList& needles) {
    return std::any_of(needles.cbegin(), needles.cend(),
                       [&text](const QString& needle) { return text.contains(needle); });
}

/// The model's role, corrected by the letter's wording: a college of general practice settles it; otherwise a
/// practice phrase or a specialist marker decides when only one of them is there.
CorrespondenceRecipient::Role roleFromWording(CorrespondenceRecipient::Role modelRole,
                                              const QString& normalisedExcerpt) {
    const QString text = normalisedExcerpt.toLower();
    // Tested before the two lists, so that a general practitioner's letter which also mentions a
    // surgeon or a cardiologist still gives gp.
    if (text.contains(QLatin1String("fracgp")) || text.contains(QLatin1String("racgp")))
        return CorrespondenceRecipient::Role::gp;
    // The whole letter is searched, not just its sign-off. With "medical centre" in the letterhead
    // and "cardiologist" in the body both flags are true, the wording decides nothing and the
    // model's role stands.
    const bool generalPractice = containsAny(text, generalPracticePhrases);
    const bool specialist = containsAny(text, specialistMarkers);
    if (generalPractice && !specialist)
        return CorrespondenceRecipient::Role::gp;
    if (specialist && !generalPractice)
        return CorrespondenceRecipient::Role::specialist;
    return modelRole;
}

// The match is exact: a missing or null role, "GP" in capitals and an unknown word all become
// other, which roleFromWording may still change.
CorrespondenceRecipient::Role modelRole(const std::optional<QString>& role) {
    if (role == QLatin1String("gp"))
        return CorrespondenceRecipient::Role::gp;
    if (role == QLatin1String("specialist"))
        return CorrespondenceRecipient::Role::specialist;
    return CorrespondenceRecipient::Role::other;
}

// Yields a referrer only when the model claims one, the name is not the clinician's own and the
// letter bears it out. Each failed test gives nothing for the referrer but leaves the rest of the
// reply to parse.
std::optional<CorrespondenceRecipient> referrerOf(const Wire& wire, const QString& normalisedExcerpt,
                                                  const ClinicianProfile& profile) {
    if (!wire.found || !wire.name)
        return std::nullopt;
    const QString name = wire.name->trimmed();
    if (name.isEmpty() || namesTheUser(name, profile))
        return std::nullopt;
    // The model may write a name more fully than the letter does: "Dr Jane Smith" is not found in
    // a letter signed "J. Smith", but the surname "Smith" is, and that is enough. Surnames under
    // three characters are refused because the search also matches inside longer words.
    if (!appearsIn(name, normalisedExcerpt)) {
        const std::optional<QString> surname = PatientIdentity::lastNameToken(name);
        if (!surname || surname->size() < 3 || !appearsIn(*surname, normalisedExcerpt))
            return std::nullopt;
    }
    CorrespondenceRecipient referrer;
    // A new id is made on each call, so parsing the same reply twice gives referrers with
    // different ids.
    referrer.id = QUuid::createUuid();
    referrer.name = name;
    referrer.role = roleFromWording(modelRole(wire.role), normalisedExcerpt);
    // A missing, null or blank practice leaves the field unset, whereas missing evidence becomes
    // an empty string.
    const QString practice = wire.practice.value_or(QString()).trimmed();
    if (!practice.isEmpty())
        referrer.practice = practice;
    referrer.evidence = wire.evidence.value_or(QString()).trimmed();
    referrer.source = CorrespondenceRecipient::Source::document;
    return referrer;
}

/// The trimmed value when it stands in the excerpt, else empty.
QString keptDetail(const std::optional<QString>& value, const QString& normalisedExcerpt) {
    const QString trimmed = value.value_or(QString()).trimmed();
    // The comparison ignores punctuation but the model's spelling is returned: "12/03/1960" is
    // kept when the letter has "12-03-1960", and dropped when it has "12 March 1960".
    return !trimmed.isEmpty() && appearsIn(trimmed, normalisedExcerpt) ? trimmed : QString();
}

// The name decides: without one found in the letter there is no patient, even if the date of birth
// or phone number could be confirmed. With a name, a detail that fails its check is merely left
// empty.
std::optional<PatientIdentity> patientOf(const Wire& wire, const QString& normalisedExcerpt) {
    const QString name = keptDetail(wire.patientName, normalisedExcerpt);
    if (name.isEmpty())
        return std::nullopt;
    return PatientIdentity{name, keptDetail(wire.patientDob, normalisedExcerpt),
                           keptDetail(wire.patientMobile, normalisedExcerpt), QString()};
}

} // namespace

QString RecipientPrompt::prompt(const ClinicianProfile& profile) {
    QStringList identity{profile.displayName(), profile.specialty.trimmed(), profile.practiceName.trimmed()};
    // Drops blank parts so that the joined text has no stray commas: "Dr Lee", no specialty and
    // "Hill Clinic" give "Dr Lee, Hill Clinic".
    identity.removeAll(QString());
    // Both values go into one arg() call, which replaces the markers in a single pass. With
    // chained calls, a "%2" inside a profile text would be replaced as well.
    return promptTemplate.arg(identity.join(QStringLiteral(", ")), profile.displayName());
}

QString RecipientPrompt::normalised(const QString& text) {
    QStringList pieces;
    QString piece;
    for (const QChar c : text) {
        if (c.isSpace() || c.isPunct()) {
            // A run of separators ends one piece and adds no empty ones: "Smith,  J." gives "Smith
            // J". The exchange also clears the piece for the next word.
            if (!piece.isEmpty())
                pieces.append(std::exchange(piece, QString()));
        } else {
            piece.append(c);
        }
    }
    // Text that does not end in a separator still holds its last word here.
    if (!piece.isEmpty())
        pieces.append(piece);
    return pieces.join(QLatin1Char(' '));
}

std::optional<DetectedCorrespondence> RecipientPrompt::parse(const QString& reply, const QString& excerpt,
                                                             const ClinicianProfile& profile) {
    const qsizetype open = reply.indexOf(QLatin1Char('{'));
    const qsizetype close = reply.lastIndexOf(QLatin1Char('}'));
    // Covers a missing brace, for which the index is -1, as well as a closing brace that comes
    // before the first opening one.
    if (open < 0 || close <= open)
        return std::nullopt;
    QJsonParseError parseError{};
    const QJsonDocument document = QJsonDocument::fromJson(reply.mid(open, close - open + 1).toUtf8(), &parseError);
    // Stray braces in prose around the object widen the slice and usually end here as a parse
    // error, which yields nothing.
    if (parseError.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    const Result<Wire> wire = json::decode<Wire>([&] { return decodeWire(document); });
    if (!wire)
        return std::nullopt;

    // Normalised once and shared, because the checks on the referrer, the patient and the copies
    // expect the excerpt in this form.
    const QString normalisedExcerpt = normalised(excerpt);
    DetectedCorrespondence found;
    // Referrer, patient and copies are judged separately, so a refused referrer does not cost the
    // other two.
    found.referrer = referrerOf(wire.value(), normalisedExcerpt, profile);
    found.patient = patientOf(wire.value(), normalisedExcerpt);
    // A copied name that is blank or not in the letter is skipped by itself; the others keep their
    // order.
    for (const QString& entry : wire.value().cc) {
        const QString trimmed = entry.trimmed();
        if (!trimmed.isEmpty() && appearsIn(trimmed, normalisedExcerpt))
            found.cc.append(trimmed);
    }
    if (found.isEmpty())
        return std::nullopt;
    return found;
}

} // namespace vantrel
