// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/BuiltInActions.h"
#include "enhance/FidelityGuards.h"
#include "support/TestEnvironment.h"
#include "workspace/DocumentRequest.h"

#include <QFile>
#include <QTest>

using namespace vantrel;

namespace {

// The tests need the first built-in action to be the referral letter: blocksLeftOut expects its
// "Referral letter" title in the request block. Putting another action first in that list breaks
// them.
const ActionDefinition& referral() { return builtInActions().first(); }

// Aborts the whole run when the fixture is missing, because QVERIFY's bare return does not compile
// in a function that returns a value. The file is opened without text translation, so line endings
// and a final newline count in the comparison.
QString golden(const QString& name) {
    QFile file(test::fixturePath(QStringLiteral("actions/") + name));
    if (!file.open(QIODevice::ReadOnly))
        qFatal("missing golden %s", qPrintable(name));
    return QString::fromUtf8(file.readAll());
}

DetectedIntent intent(const QString& evidence, std::optional<QString> target) {
    return {QUuid::createUuid(), QStringLiteral("referral"), IntentStatus::willDo, evidence, std::move(target)};
}

// Only the name varies. The other fields stay filled, so a blank name in blocksLeftOut shows that
// the name alone decides whether the letterhead is written.
ClinicianProfile profile(const QString& name) {
    ClinicianProfile sender;
    sender.name = name;
    sender.postNominals = QStringLiteral("FRACP");
    sender.specialty = QStringLiteral("General Medicine");
    sender.practiceName = QStringLiteral("Harbour Clinic");
    sender.title = QStringLiteral("Dr");
    return sender;
}

} // namespace

class TestDocumentRequest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyBlockInItsPlace() {
        const DocumentRequest request = DocumentRequest::make(
            intent(QStringLiteral("refer Mr Lee to cardiology"), QStringLiteral("Cardiology")), referral(),
            QStringLiteral("  Palpitations, ECG normal."), QStringLiteral("I'll refer Mr Lee to cardiology."),
            {QStringLiteral("Echo 2024: normal."), QStringLiteral("Holter: ectopics.")},
            profile(QStringLiteral("Ana Ruiz")));
        QCOMPARE(request.userMessage, golden(QStringLiteral("document-request-referral.txt")));
        // The sender instruction is joined to the action's prompt before the guards are applied,
        // so the guards wrap both. Appending it afterwards would give a different prompt.
        QCOMPARE(request.systemPrompt, guards::appendGuards(referral().generationPrompt +
                                                            golden(QStringLiteral("document-sender-instruction.txt"))));
        QCOMPARE(request.modelId, QStringLiteral("claude-sonnet-4-6"));
    }

    void blocksLeftOut_data() {
        QTest::addColumn<std::optional<QString>>("note");
        QTest::addColumn<QString>("senderName");
        QTest::addColumn<std::optional<QString>>("target");
        QTest::addColumn<QString>("message");
        // The message up to the action's title. An optional Subject line goes between this and the
        // closing part, which is why the two are kept apart.
        const QString bare = QStringLiteral("<dictation>\nD\n</dictation>\n\n<request>\nReferral letter\n");
        const QString said = QStringLiteral("The clinician said: \"E\"\n</request>");
        QTest::newRow("nothing optional")
            << std::optional<QString>() << QString() << std::optional<QString>() << bare + said;
        // An optional that holds an empty string must give the same message as one that holds
        // nothing.
        QTest::newRow("empty note, empty target")
            << std::optional(QString()) << QString() << std::optional(QString()) << bare + said;
        QTest::newRow("blank note, blank sender name") << std::optional(QStringLiteral(" \n\t")) << QStringLiteral("  ")
                                                       << std::optional<QString>() << bare + said;
        // The target is tested for emptiness but not trimmed, unlike the note and the sender's
        // name: "Subject: " plus the one-space target gives two spaces before the newline.
        QTest::newRow("a target of one space is written")
            << std::optional<QString>() << QString() << std::optional(QStringLiteral(" "))
            << bare + QStringLiteral("Subject:  \n") + said;
    }
    void blocksLeftOut() {
        QFETCH(std::optional<QString>, note);
        QFETCH(QString, senderName);
        QFETCH(std::optional<QString>, target);
        QFETCH(QString, message);
        const DocumentRequest request = DocumentRequest::make(intent(QStringLiteral("E"), target), referral(), note,
                                                              QStringLiteral("D"), {}, profile(senderName));
        QCOMPARE(request.userMessage, message);
        // No letterhead, no instruction to sign with it.
        QCOMPARE(request.systemPrompt, guards::appendGuards(referral().generationPrompt));
    }

    void anEmptyDictationKeepsItsTags() {
        const DocumentRequest request = DocumentRequest::make(intent(QStringLiteral("E"), std::nullopt), referral(),
                                                              std::nullopt, QString(), {}, std::nullopt);
        // The empty text still stands between its two newlines, hence the blank line inside the
        // tags. Only the start is compared, as the rest is covered by blocksLeftOut.
        QVERIFY(request.userMessage.startsWith(QStringLiteral("<dictation>\n\n</dictation>\n\n<request>")));
    }

    void theActionsModelOrTheDefault() {
        // A copy, so that the edits below do not reach the shared built-in action the other tests
        // read.
        ActionDefinition action = referral();
        // An empty model id means no choice was made, and the request falls back to the default
        // model.
        action.generationModelId.clear();
        action.generationPrompt = QStringLiteral("Write the letter.");
        const DetectedIntent referralIntent = intent(QStringLiteral("E"), std::nullopt);
        QCOMPARE(DocumentRequest::make(referralIntent, action, std::nullopt, {}, {}, std::nullopt).modelId,
                 QStringLiteral("claude-sonnet-4-6"));
        action.generationModelId = QStringLiteral("claude-opus-4-1");
        const DocumentRequest request =
            DocumentRequest::make(referralIntent, action, std::nullopt, {}, {}, std::nullopt);
        QCOMPARE(request.modelId, QStringLiteral("claude-opus-4-1"));
        // An edited prompt still carries the fidelity rules.
        QVERIFY(request.systemPrompt.startsWith(QStringLiteral("Write the letter.")));
        QVERIFY(request.systemPrompt.contains(guards::fidelityGuard()));
    }
};

QTEST_GUILESS_MAIN(TestDocumentRequest)
#include "TestDocumentRequest.moc"
