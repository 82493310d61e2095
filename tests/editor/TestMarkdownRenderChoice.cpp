// SPDX-License-Identifier: GPL-3.0-or-later
#include "editor/MarkdownRenderChoice.h"

#include <QTest>

using namespace vantrel;

namespace {

// Checks whether a note is shown rendered or raw. The content decides at first, a user's toggle or
// double-click overrides it, and a reset hands the decision back to the content. Recording and
// medication highlights outrank both. Each row replays a string of actions on a fresh choice and
// then asks once more what is shown.
const QString markdownNote = QStringLiteral("# Assessment\n- stable");
const QString plainNote = QStringLiteral("Patient stable. Review in two weeks.");

} // namespace

class TestMarkdownRenderChoice : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void decides_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("actions"); // t = toggle from what is shown, r = double-click, x = reset
        QTest::addColumn<bool>("recording");
        QTest::addColumn<bool>("highlights");
        QTest::addColumn<bool>("rendered");
        QTest::newRow("markdown renders by itself") << markdownNote << QString() << false << false << true;
        QTest::newRow("plain text stays raw") << plainNote << QString() << false << false << false;
        QTest::newRow("toggle shows markdown raw") << markdownNote << QStringLiteral("t") << false << false << false;
        QTest::newRow("toggle renders plain text") << plainNote << QStringLiteral("t") << false << false << true;
        // The first toggle finds the note rendered and chooses raw; the second finds it raw and
        // chooses rendered.
        QTest::newRow("toggling twice comes back") << markdownNote << QStringLiteral("tt") << false << false << true;
        QTest::newRow("double-click edits raw") << markdownNote << QStringLiteral("r") << false << false << false;
        QTest::newRow("another version: the content decides again")
            << markdownNote << QStringLiteral("tx") << false << false << true;
        QTest::newRow("recording is always raw") << markdownNote << QString() << true << false << false;
        // With highlights on the note is shown raw, so the toggle chooses rendered, and the answer
        // must still be raw.
        QTest::newRow("medication highlights are always raw, even when chosen")
            << plainNote << QStringLiteral("t") << false << true << false;
    }
    void decides() {
        QFETCH(QString, body);
        QFETCH(QString, actions);
        QFETCH(bool, recording);
        QFETCH(bool, highlights);
        QFETCH(bool, rendered);
        MarkdownRenderChoice choice;
        for (const QChar action : actions) {
            // The toggle is told what is on screen now, since before the first action that depends
            // on the content and the two flags, not on a stored choice.
            if (action == u't')
                choice.toggle(choice.isRendered(body, recording, highlights));
            else if (action == u'r')
                choice.requestRawEditing();
            else
                choice.reset();
        }
        QCOMPARE(choice.isRendered(body, recording, highlights), rendered);
    }
};

QTEST_GUILESS_MAIN(TestMarkdownRenderChoice)
#include "TestMarkdownRenderChoice.moc"
