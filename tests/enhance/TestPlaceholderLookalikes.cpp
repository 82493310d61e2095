// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/CloudBoundText.h"
#include "enhance/EntityMap.h"

#include <QTest>

using namespace vantrel;

namespace {

// A template's own "[Name]" and a person and a date of birth that the pre-pass replaced.
const QString dictated = QStringLiteral("Dear [Name], Anna Quellan, born 5 March 1990, was seen today.");

/// The send of `dictated` with its name and date of birth redacted, as the pre-pass hands it over.
CloudBoundText::Prepared redactedSend() {
    // Both identifiers have to be registered before redact() runs, since the map is what links
    // each one to its numbered tag. The two kinds count separately, so the name and the date each
    // get the number 1.
    TranscriptPreprocessor::PreprocessingResult prePass;
    prePass.entityMap.registerSpan(SpanCategory::personName, QStringLiteral("Anna Quellan"));
    prePass.entityMap.registerSpan(SpanCategory::dateOfBirth, QStringLiteral("5 March 1990"));
    prePass.correctedTranscript = dictated;
    prePass.redactedTranscript = prePass.entityMap.redact(dictated);
    // Sent as "Dear [Name], [PERSON_1], born [DOB_1], was seen today."
    QString sent = prePass.redactedTranscript;
    // The text to send was copied out of prePass beforehand, so moving prePass here does not empty
    // it. The map travels inside the Prepared, which is how restore() can later turn [PERSON_1]
    // back into the name.
    return CloudBoundText::Prepared{std::move(sent), std::move(prePass), std::nullopt};
}

} // namespace

/**
 * What a reply holds that looks like a placeholder of the send but was not put back: named in the warning on
 * every path, never restored by guesswork; and what is ordinary note text stays unnamed.
 */
class TestPlaceholderLookalikes : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In each row the mangled placeholder is both part of the reply and the expected leftover,
    // character for character. A row passes false for `person` when the placeholder stands for the
    // date, so the sentence around it becomes "Born [DATE_OF_BIRTH_1]." instead of "... was seen."
    void aMangledPlaceholderIsLeftAndNamed_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QStringList>("leftovers");
        // Each reply stands for "[PERSON_1] was seen." or "Born [DOB_1]." with the placeholder mangled.
        const auto row = [](const char* name, const QString& placeholder, bool person = true) {
            QTest::newRow(name) << (person ? placeholder + QStringLiteral(" was seen.")
                                           : QStringLiteral("Born ") + placeholder + QLatin1Char('.'))
                                << QStringList{placeholder};
        };
        // The doubled backslash is a C++ escape, so the reply holds a single one: [PERSON\_1].
        row("markdown-escaped underscore", QStringLiteral("[PERSON\\_1]"));
        row("markdown-escaped brackets and underscore", QStringLiteral("\\[PERSON\\_1\\]"));
        row("renamed tag", QStringLiteral("[NAME_1]"));
        row("renamed tag of the date of birth", QStringLiteral("[DATE_OF_BIRTH_1]"), false);
        row("no number", QStringLiteral("[PERSON]"));
        row("em dash inside", QStringLiteral("[PERSON\u20141]"));
        row("no-break space inside", QStringLiteral("[PERSON\u00A01]"));
        // The zero-width space does not show on screen, but the leftover must still carry it,
        // because the comparison is exact.
        row("zero-width space inside", QStringLiteral("[PERSON_\u200B1]"));
        row("number sign", QStringLiteral("[PERSON #1]"));
        row("a near name in prose capitals", QStringLiteral("[Patient_Name]"));
        row("one letter off", QStringLiteral("[PERSN_1]"));
        // Both pairs of curly brackets belong to the leftover, not just the inner word.
        row("doubled curly brackets", QStringLiteral("{{NAME}}"));
        // From here to the em dash row the placeholder has lost its brackets too, so a kind's word
        // joined to a number or to other words must be enough to be noticed.
        row("bare, escaped underscore", QStringLiteral("PERSON\\_1"));
        row("bare renamed tag", QStringLiteral("NAME_1"));
        row("bare words joined by underscores", QStringLiteral("DATE_OF_BIRTH"), false);
        row("bare in prose capitals with an em dash", QStringLiteral("Person\u20141"));
        // This one is well formed, but the send registered one person, so number 9 has no entry to
        // restore from. It stays in the text and is named.
        row("never issued", QStringLiteral("[PERSON_9]"));
        // Leftovers of different sorts have to come out as one list sorted by position in the
        // reply, not grouped by how they were recognised. "Person 1" in prose capitals is left and
        // named here, whereas "PERSON 1" in full capitals is restored in
        // noteTextIsNoLookalike_data.
        QTest::newRow("the restorer's and the lookalikes, in text order")
            << QStringLiteral("Person 1 and [NAME_1], born [DOB\\_1].")
            << QStringList{"Person 1", "[NAME_1]", "[DOB\\_1]"};
    }
    // A reply with nothing but mangled placeholders must come back unchanged, with each of them
    // listed. Getting the right name back by a lucky guess would fail the first comparison.
    void aMangledPlaceholderIsLeftAndNamed() {
        QFETCH(QString, reply);
        QFETCH(QStringList, leftovers);
        const CloudBoundText::Prepared send = redactedSend();
        const CloudBoundText::Prepared::Restored restored = send.restore(reply);
        QCOMPARE(restored.text, reply);
        QCOMPARE(restored.leftovers, leftovers);
        // The warning is compared with the one built from the expected list, so its wording can
        // change without touching this test.
        QCOMPARE(send.replyWarning(restored), CloudBoundText::leftoverWarning(leftovers));
    }

    // Each row gives a reply and the text it must become. No row may produce a leftover or a
    // warning, whether its placeholders are put back or its ordinary words are left alone.
    void noteTextIsNoLookalike_data() {
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("restored");
        // Lower case and a hyphen are accepted inside brackets, and a bare form is accepted in
        // full capitals, so all three go back to their identifiers.
        QTest::newRow("the forms the restorer takes") << "[person_1] born [DOB-1], seen by PERSON 1."
                                                      << "Anna Quellan born 5 March 1990, seen by Anna Quellan.";
        // Once the date is back the text reads "DOB 5 March 1990", and "DOB 5" has the shape of a
        // bare placeholder with the number 5. It must not be reported.
        QTest::newRow("a put-back date after the kind's word") << "DOB [DOB_1]."
                                                               << "DOB 5 March 1990.";
        // "[Name]" already stood in the text that was sent, so meeting it in the reply says
        // nothing about a lost placeholder. Compare "[PERSON]", which was not in the dictation and
        // is named.
        QTest::newRow("the template's own bracketed word") << "Dear [Name], seen."
                                                           << "Dear [Name], seen.";
        QTest::newRow("bracketed words that are not a kind alone") << "Copy to [Name of GP] and [unclear] <passage>"
                                                                   << "Copy to [Name of GP] and [unclear] <passage>";
        // A kind's word followed by a number is common in notes. None of these may be taken for a
        // placeholder, not even "Name 1", whose number matches one that was issued.
        QTest::newRow("numbers after a kind's word in prose")
            << "Patient 2 in bed 4, Name 1 on the list, Person 12 came, DOB 3/7/82 at 10:30."
            << "Patient 2 in bed 4, Name 1 on the list, Person 12 came, DOB 3/7/82 at 10:30.";
        // No e-mail or address was registered for this send, so these words cannot be what is left
        // of one of its placeholders.
        QTest::newRow("a kind the send did not redact") << "[EMAIL] and [Address]."
                                                        << "[EMAIL] and [Address].";
        // A digit of another script is the digit: the placeholder goes back.
        QTest::newRow("fullwidth digit") << QStringLiteral("[PERSON_\uFF11] was seen.")
                                         << QStringLiteral("Anna Quellan was seen.");
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("[PERSON_\u0661] was seen, born DOB_\u0661.")
                                            << QStringLiteral("Anna Quellan was seen, born 5 March 1990.");
    }
    void noteTextIsNoLookalike() {
        QFETCH(QString, reply);
        QFETCH(QString, restored);
        const CloudBoundText::Prepared send = redactedSend();
        const CloudBoundText::Prepared::Restored result = send.restore(reply);
        QCOMPARE(result.text, restored);
        QCOMPARE(result.leftovers, QStringList());
        QCOMPARE(send.replyWarning(result), std::nullopt);
    }

    /// A placeholder put back as a text that begins with its own form ("DOB 1" as "DOB 12/03/1975", the label
    /// found with the date) leaves nothing behind, though the restored text holds that form inside it.
    void aPlaceholderPutBackInsideItsOwnTextIsNoLeftover_data() {
        QTest::addColumn<SpanCategory>("kind");
        QTest::addColumn<QString>("identifier");
        QTest::addColumn<QString>("reply");
        QTest::addColumn<QString>("restored");
        // The label is part of the identifier, so "DOB 1" becomes "DOB 12/03/1975", whose first
        // five characters are again "DOB 1". Searching the restored text for surviving
        // placeholders would report it wrongly.
        QTest::newRow("date of birth with its label")
            << SpanCategory::dateOfBirth << QStringLiteral("DOB 12/03/1975")
            << QStringLiteral("[PERSON_1] (DOB 1) seen.") << QStringLiteral("Anna Quellan (DOB 12/03/1975) seen.");
        // The same overlap with another kind: "MRN 1" is also how "MRN 1234567" begins.
        QTest::newRow("record number with its label")
            << SpanCategory::medicalRecordNumber << QStringLiteral("MRN 1234567")
            << QStringLiteral("[PERSON_1] (MRN 1) seen.") << QStringLiteral("Anna Quellan (MRN 1234567) seen.");
    }

    // The send is built here and not by redactedSend(), because the kind and the identifier change
    // with the row. The person is registered in each row, so a normal restore happens beside the
    // overlapping one.
    void aPlaceholderPutBackInsideItsOwnTextIsNoLeftover() {
        QFETCH(SpanCategory, kind);
        QFETCH(QString, identifier);
        QFETCH(QString, reply);
        QFETCH(QString, restored);
        TranscriptPreprocessor::PreprocessingResult prePass;
        prePass.correctedTranscript = QStringLiteral("Anna Quellan, %1, seen.").arg(identifier);
        prePass.entityMap.registerSpan(SpanCategory::personName, QStringLiteral("Anna Quellan"));
        prePass.entityMap.registerSpan(kind, identifier);
        prePass.redactedTranscript = prePass.entityMap.redact(prePass.correctedTranscript);
        // Braced initialisers are evaluated left to right, so the redacted text is copied before
        // prePass is moved from. Swapping the order would make the copy read a moved-from object.
        const CloudBoundText::Prepared send{prePass.redactedTranscript, std::move(prePass), std::nullopt};
        const CloudBoundText::Prepared::Restored result = send.restore(reply);
        QCOMPARE(result.text, restored);
        QCOMPARE(result.leftovers, QStringList());
        QCOMPARE(send.replyWarning(result), std::nullopt);
    }

    // With an empty map no placeholder was issued, so nothing in the reply can be a damaged one.
    // The same "[PERSON\_1]" is named when the send did redact a person, as the first data row of
    // this class shows.
    void aSendThatRedactedNothingNamesNothing() {
        TranscriptPreprocessor::PreprocessingResult prePass;
        prePass.correctedTranscript = QStringLiteral("Seen.");
        const CloudBoundText::Prepared send{prePass.correctedTranscript, std::move(prePass), std::nullopt};
        QCOMPARE(send.restore(QStringLiteral("[PERSON\\_1] seen.")).leftovers, QStringList());
    }
};

QTEST_GUILESS_MAIN(TestPlaceholderLookalikes)
#include "TestPlaceholderLookalikes.moc"
