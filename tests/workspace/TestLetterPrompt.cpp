// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/LetterPrompt.h"

#include <QTest>

using namespace vantrel;

namespace {

// Checks which prompt letterPromptKey picks for a letter from the offered presets and the current
// selection. The data method builds rows from this helper's presets, and the test method compares
// the returned id with the expected one.
PromptPreset preset(const QString& id, QStringList tags) {
    PromptPreset result;
    result.id = id;
    result.title = id;
    result.tags = std::move(tags);
    return result;
}

} // namespace

// QTest passes columns through the meta-type system, and the macro has to stand at global scope.
Q_DECLARE_METATYPE(QList<vantrel::PromptPreset>)

class TestLetterPrompt : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void theLetterIsWrittenWithALetterPrompt_data() {
        QTest::addColumn<QList<PromptPreset>>("offered");
        QTest::addColumn<QString>("selected");
        QTest::addColumn<QString>("used");
        const PromptPreset note = preset(QStringLiteral("clinical-note"), {QStringLiteral("Clinical")});
        const PromptPreset referral = preset(QStringLiteral("referral-letter"), {QStringLiteral("Correspondence")});
        // The lower-case tag is deliberate: this preset must count as a letter prompt just like
        // the capitalised one, so the match cannot depend on case.
        const PromptPreset reply = preset(QStringLiteral("reply-letter"), {QStringLiteral("correspondence")});
        QTest::newRow("a note prompt gives way") << QList{note, referral} << "clinical-note"
                                                 << "referral-letter";
        QTest::newRow("a chosen letter prompt stays") << QList{note, referral, reply} << "reply-letter"
                                                      << "reply-letter";
        // With two letter prompts offered and a note selected, the order of the offered list
        // decides: reply stands before referral, so it wins.
        QTest::newRow("the first letter prompt") << QList{reply, referral, note} << "clinical-note"
                                                 << "reply-letter";
        QTest::newRow("no letter prompt keeps the choice") << QList{note} << "clinical-note"
                                                           << "clinical-note";
        // An empty list hands the selection back, although no offered preset has that id.
        QTest::newRow("nothing offered") << QList<PromptPreset>{} << "clinical-note"
                                         << "clinical-note";
    }

    void theLetterIsWrittenWithALetterPrompt() {
        QFETCH(QList<PromptPreset>, offered);
        QFETCH(QString, selected);
        QFETCH(QString, used);
        QCOMPARE(letterPromptKey(offered, selected), used);
    }
};

QTEST_GUILESS_MAIN(TestLetterPrompt)
#include "TestLetterPrompt.moc"
