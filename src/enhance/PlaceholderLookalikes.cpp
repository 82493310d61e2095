// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/PlaceholderLookalikes.h"

#include "enhance/PlaceholderTokens.h"
#include "records/SpanCategory.h"

#include <QList>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <optional>

namespace vantrel {

namespace {

/// What models call a kind's placeholder besides its tag, in capitals and without separators.
QStringList nearNames(SpanCategory category) {
    QStringList names{placeholderTag(category)};
    switch (category) {
    case SpanCategory::personName:
        // namesAKind() strips the underscores before it compares, so "Patient_name" meets
        // PATIENTNAME; a name added here with an underscore would not match.
        names << QStringLiteral("NAME") << QStringLiteral("PATIENT") << QStringLiteral("PATIENTNAME")
              << QStringLiteral("PERSONNAME") << QStringLiteral("FULLNAME") << QStringLiteral("FIRSTNAME")
              << QStringLiteral("LASTNAME") << QStringLiteral("GIVENNAME") << QStringLiteral("FAMILYNAME")
              << QStringLiteral("SURNAME") << QStringLiteral("FORENAME");
        break;
    case SpanCategory::dateOfBirth:
        names << QStringLiteral("DATEOFBIRTH") << QStringLiteral("BIRTHDATE") << QStringLiteral("BIRTHDAY")
              << QStringLiteral("DATE");
        break;
    case SpanCategory::address:
        names << QStringLiteral("ADDR") << QStringLiteral("STREETADDRESS") << QStringLiteral("HOMEADDRESS")
              << QStringLiteral("POSTALADDRESS") << QStringLiteral("STREET") << QStringLiteral("LOCATION");
        break;
    case SpanCategory::phoneNumber:
        names << QStringLiteral("PHONENUMBER") << QStringLiteral("TELEPHONE") << QStringLiteral("TELEPHONENUMBER")
              << QStringLiteral("TEL") << QStringLiteral("MOBILE") << QStringLiteral("MOBILENUMBER")
              << QStringLiteral("CONTACTNUMBER");
        break;
    case SpanCategory::email:
        names << QStringLiteral("EMAILADDRESS") << QStringLiteral("MAIL");
        break;
    case SpanCategory::medicareOrSSN:
        names << QStringLiteral("IDNUMBER") << QStringLiteral("IDENTIFIER") << QStringLiteral("MEDICARE")
              << QStringLiteral("MEDICARENUMBER") << QStringLiteral("SSN") << QStringLiteral("SOCIALSECURITYNUMBER")
              << QStringLiteral("INSURANCENUMBER");
        break;
    case SpanCategory::medicalRecordNumber:
        names << QStringLiteral("MEDICALRECORDNUMBER") << QStringLiteral("RECORDNUMBER") << QStringLiteral("URNUMBER")
              << QStringLiteral("URN") << QStringLiteral("HOSPITALNUMBER");
        break;
    case SpanCategory::drugName:
        break;
    }
    return names;
}

/// Whether `a` becomes `b` by one inserted, dropped or changed letter, or two neighbours swapped.
bool withinOneEdit(const QString& a, const QString& b) {
    if (a.size() == b.size()) {
        qsizetype first = -1;
        qsizetype mismatches = 0;
        for (qsizetype i = 0; i < a.size(); ++i) {
            if (a.at(i) != b.at(i) && mismatches++ == 0)
                first = i;
        }
        return mismatches <= 1 || (mismatches == 2 && first + 1 < a.size() && a.at(first) == b.at(first + 1) &&
                                   a.at(first + 1) == b.at(first));
    }
    const QString& shorter = a.size() < b.size() ? a : b;
    const QString& longer = a.size() < b.size() ? b : a;
    if (longer.size() - shorter.size() != 1)
        return false;
    // Skips the common start, then leaves out one letter of the longer string: ADRESS and ADDRESS
    // share AD, and after the extra D both go on with RESS.
    qsizetype i = 0;
    while (i < shorter.size() && shorter.at(i) == longer.at(i))
        ++i;
    return QStringView(shorter).sliced(i) == QStringView(longer).sliced(i + 1);
}

/// A stretch read as a placeholder: its name's words joined by "_" and its number, both in ASCII capitals.
struct Shape {
    QString name;
    QString number;
};

/// `written` with its widths folded, escapes and invisible characters dropped, every run of other marks read as
/// one separator; nothing unless that leaves letters, optionally followed by digits.
std::optional<Shape> shapeOf(const QString& written) {
    QString flat;
    for (const QChar c : written.normalized(QString::NormalizationForm_KC)) {
        if (c == QLatin1Char('\\') || c.category() == QChar::Other_Format)
            continue;
        // Tested before isLetterOrNumber(), which is true for digits too and would keep those of
        // other scripts, which the pattern below does not take.
        if (c.isDigit())
            flat += QChar(u'0' + c.digitValue()); // a digit of any script reads as its value
        else if (c.isLetterOrNumber())
            flat += c.toUpper();
        else if (!flat.isEmpty() && !flat.endsWith(QLatin1Char('_')))
            flat += QLatin1Char('_');
    }
    if (flat.endsWith(QLatin1Char('_')))
        flat.chop(1);
    // "Patient name #2" arrives as PATIENT_NAME_2 and gives PATIENT_NAME and 2; "PERSON1" works
    // without a separator. Letters outside A to Z, or digits before the end, give no shape.
    static const QRegularExpression parts(QStringLiteral("^([A-Z]+(?:_[A-Z]+)*)(?:_?([0-9]+))?$"));
    const QRegularExpressionMatch match = parts.match(flat);
    if (!match.hasMatch())
        return std::nullopt;
    return Shape{match.captured(1), match.captured(2)};
}

// Issued placeholders and stretches of text are both written this way, so they can be compared as
// strings. The number stays text: 01 and 1 differ.
QString issuedForm(const Shape& shape) {
    return QLatin1Char('[') + shape.name + QLatin1Char('_') + shape.number + QLatin1Char(']');
}

/// Whether `name` is a kind of `kinds` by its tag or a near name: as written, plural, or one letter off a long one.
bool namesAKind(const QString& name, const QList<SpanCategory>& kinds) {
    const QString key = QString(name).remove(QLatin1Char('_'));
    for (const SpanCategory kind : kinds) {
        for (const QString& near : nearNames(kind)) {
            // Names of up to four letters need an exact or plural match, since one edit turns DATE
            // into RATE or NAME into SAME.
            if (key == near || key == near + QLatin1Char('S') || (near.size() >= 5 && withinOneEdit(key, near)))
                return true;
        }
    }
    return false;
}

/// Whether `text` holds `written` where it does not run on into a longer word or number.
bool holdsAsWritten(const QString& text, const QString& written) {
    const auto clings = [](QChar c) { return c.isLetterOrNumber() || c == QLatin1Char('_'); };
    for (qsizetype at = text.indexOf(written); at >= 0; at = text.indexOf(written, at + 1)) {
        const qsizetype end = at + written.size();
        // An edge matters when the characters on both sides of it belong to words: "Person 1" is
        // not found in "Person 12", while "[Person 1]" is found in "see[Person 1]".
        if ((at == 0 || !clings(text.at(at - 1)) || !clings(written.front())) &&
            (end == text.size() || !clings(text.at(end)) || !clings(written.back())))
            return true;
    }
    return false;
}

const QRegularExpression& bracketed() {
    static const QRegularExpression expression = [] {
        const QString open = QStringLiteral("(?:\\\\?[\\[{<\\x{FF3B}\\x{FF5B}\\x{FF1C}]){1,2}");
        // The shortest run that fits, so that a backslash before the closing bracket goes to the
        // bracket and not to the name.
        const QString inside = QStringLiteral("([^\\[\\]{}<>\\x{FF3B}\\x{FF3D}\\x{FF5B}\\x{FF5D}\\x{FF1C}\\x{FF1E}\\n]"
                                              "{1,48}?)");
        const QString close = QStringLiteral("(?:\\\\?[\\]}>\\x{FF3D}\\x{FF5D}\\x{FF1E}]){1,2}");
        QRegularExpression made(open + inside + close);
        made.optimize();
        return made;
    }();
    return expression;
}

/// Groups: 1 the name, 2 what stands between it and the number, 3 the number.
const QRegularExpression& bare() {
    static const QRegularExpression expression = [] {
        const QString name = QStringLiteral("([A-Za-z]+(?:(?:\\\\?_)+[A-Za-z]+)*)");
        const QString between =
            QStringLiteral("((?:\\\\?[_#\\-\\x{2010}-\\x{2015}\\x{2212}\\x{FE58}\\x{FE63}\\x{FF0D}\\x{FF3F}]|"
                           "[ \\x{00A0}\\x{2007}\\x{202F}\\x{3000}]|\\p{Cf})*)");
        // A number that runs on is not one of a placeholder: in "Date 12/05" the digits are
        // refused, the optional group is left out and "Date" matches alone, which the caller then
        // skips.
        const QString number = QStringLiteral("(\\p{Nd}+)(?![\\p{L}\\p{N}_])(?![.,/:]\\p{Nd})");
        // The look-behind keeps a match from starting inside a word; the last look-ahead keeps a
        // name from being cut short, so "Person1a" gives no match.
        QRegularExpression made(QStringLiteral("(?<![\\p{L}\\p{N}_\\\\])") + name + QStringLiteral("(?:") + between +
                                number + QStringLiteral(")?(?![\\p{L}\\p{N}])"));
        made.optimize();
        return made;
    }();
    return expression;
}

/// Separated from its number only as prose separates words: "Person 1", "person-1", "Person—1".
bool proseShaped(const QString& name, const QString& between) {
    const bool prosePunctuation = std::all_of(between.cbegin(), between.cend(), [](QChar c) {
        return c.isSpace() || c.category() == QChar::Punctuation_Dash;
    });
    // A name in capitals throughout is not prose, so "PERSON 1" is judged by its name. An empty
    // `between` passes the test above, so "Person1" does read as prose.
    return name != name.toUpper() && !name.contains(QLatin1Char('_')) && prosePunctuation;
}

} // namespace

// Works in two passes. The issued placeholders first give the kinds to look for and their exact
// forms; then bracketed stretches are taken by name, and bare ones outside them by stricter tests.
// The result holds each way of writing once, in the order of the text, without those the writer's
// own text contains.
QStringList placeholderLookalikes(const QString& text, const QStringList& issued, const QString& writersOwn) {
    QList<SpanCategory> kinds;
    QSet<QString> issuedForms;
    for (const QString& placeholder : issued) {
        const std::optional<Shape> shape = shapeOf(placeholder);
        if (!shape)
            continue;
        issuedForms.insert(issuedForm(*shape));
        for (const SpanCategory kind : allSpanCategories) {
            // Kinds with no issued placeholder are not looked for, so their near names stay
            // ordinary words.
            if (placeholderTag(kind) == shape->name && !kinds.contains(kind))
                kinds.append(kind);
        }
    }
    if (kinds.isEmpty())
        return {};

    struct Found {
        qsizetype start;
        qsizetype end;
        QString written;
    };
    QList<Found> found;
    for (auto it = bracketed().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const std::optional<Shape> shape = shapeOf(match.captured(1));
        // Brackets make it a placeholder by themselves: no number is needed, and one that was not
        // issued counts too.
        if (shape && namesAKind(shape->name, kinds))
            found.append({match.capturedStart(), match.capturedEnd(), match.captured()});
    }
    // Marks off the bracketed finds, as the loop below appends to the same list.
    const qsizetype bracketedCount = found.size();
    for (auto it = bare().globalMatch(text); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        const bool inBrackets = std::any_of(found.cbegin(), found.cbegin() + bracketedCount, [&match](const Found& f) {
            return match.capturedStart() < f.end && f.start < match.capturedEnd();
        });
        const QString name = match.captured(1);
        const bool numbered = match.capturedStart(3) >= 0;
        // A lone word such as "patient" is ordinary prose; it takes a number or an underscore to
        // go on.
        if (inBrackets || (!numbered && !name.contains(QLatin1Char('_'))))
            continue;
        const std::optional<Shape> shape = shapeOf(match.captured());
        if (!shape)
            continue;
        // Ordinary writing has to meet an issued placeholder exactly: "Patient 3" counts if
        // [PATIENT_3] was issued, while "Patient_3" counts by its name once person names are among
        // the kinds.
        const bool lookalike = numbered && proseShaped(name, match.captured(2))
                                   ? issuedForms.contains(issuedForm(*shape))
                                   : namesAKind(shape->name, kinds);
        if (lookalike)
            found.append({match.capturedStart(), match.capturedEnd(), match.captured()});
    }
    // The two passes each ran through the text from its start, so their finds have to be merged by
    // position.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) { return a.start < b.start; });

    QStringList lookalikes;
    for (const Found& token : found) {
        // Compared as written, so "PERSON_1" and "Person_1" are listed separately.
        if (!lookalikes.contains(token.written) && !holdsAsWritten(writersOwn, token.written))
            lookalikes.append(token.written);
    }
    return lookalikes;
}

} // namespace vantrel
