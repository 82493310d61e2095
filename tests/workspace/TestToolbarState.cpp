// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/PromptPresetFixture.h"
#include "workspace/PromptMenuText.h"
#include "workspace/ToolbarState.h"

#include <QTest>

using namespace vantrel;
using vantrel::test::preset;

// Checks how ToolbarState turns a plain set of input flags into enabled states and help texts for
// the toolbar, and how PromptMenuText labels presets, replaces a stale selection and titles the
// closed picker. Methods ending in _data fill tables that Qt Test feeds row by row to the method
// of the same name, where QFETCH reads each column back by name and type. The toolbar rows are
// built by copying one Inputs value and changing a few fields, so a row inherits what its ancestor
// set. The metatype declaration lets Inputs travel through a test column.
Q_DECLARE_METATYPE(ToolbarState::Inputs)

namespace {

/// Enabled flags in toolbar order: record, import, cart, enhance, copy, mail, save, clear.
QString enabledFlags(const ToolbarState& s) {
    QString out;
    // The order of this list gives each character its meaning: "10111111" says that everything but
    // import is enabled. Moving or adding a button changes the expected string of every row.
    for (const ToolbarState::Button* b :
         {&s.record, &s.importAudio, &s.contextCart, &s.enhance, &s.copy, &s.mail, &s.save, &s.clear})
        out += b->enabled ? QLatin1Char('1') : QLatin1Char('0');
    return out;
}

} // namespace

/// The toolbar's enabled states and help texts, and the prompt picker's texts and selection rule.
class TestToolbarState : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void enablement_data() {
        QTest::addColumn<ToolbarState::Inputs>("inputs");
        QTest::addColumn<QString>("flags");
        QTest::addColumn<QString>("recordHelp");
        // The default inputs: only the cart is usable, and Record's help gives its reason after a
        // dash.
        ToolbarState::Inputs idle;
        QTest::newRow("model not ready, empty") << idle << "00100000"
                                                << "Record (Ctrl+Shift+Space) \u2014 preparing speech model\u2026";
        ToolbarState::Inputs failed = idle;
        failed.speechModelFailed = true;
        failed.showsTranscript = failed.focusedNoteHasText = true; // "typed"
        QTest::newRow("model failed, typed note")
            << failed << "00111111"
            << "Record (Ctrl+Shift+Space) \u2014 the speech model couldn't be prepared; the banner above says why and "
               "offers Retry";
        // Record and import both open up once the model is ready; the buttons that work on a note
        // still wait for one.
        ToolbarState::Inputs ready = idle;
        ready.speechModelReady = true;
        QTest::newRow("ready, empty") << ready << "11100000"
                                      << "Record (Ctrl+Shift+Space)";
        // focusedNoteHasText stays false, which separates the two flags: enhance and clear follow
        // the shown transcript, while copy, mail and save stay off.
        ToolbarState::Inputs spaces = ready;
        spaces.showsTranscript = true; // "   "
        QTest::newRow("only spaces") << spaces << "11110001"
                                     << "Record (Ctrl+Shift+Space)";
        // Versions alone are enough to enable save, the seventh flag; copy and mail still need
        // text in the focused note.
        ToolbarState::Inputs spacesWithVersions = spaces;
        spacesWithVersions.hasVersions = true;
        QTest::newRow("only spaces, versions") << spacesWithVersions << "11110011"
                                               << "Record (Ctrl+Shift+Space)";
        ToolbarState::Inputs recording = ready;
        recording.isRecording = true;
        recording.speechModelReady = false;                              // a failed model does not lock Stop
        recording.showsTranscript = recording.focusedNoteHasText = true; // "text"
        QTest::newRow("recording") << recording << "10111111"
                                   << "Stop (Ctrl+Shift+Space)";
        // The command mic switches Record off although a recording runs, but its help still reads
        // Stop.
        ToolbarState::Inputs command = recording;
        command.isCommandRecording = true;
        QTest::newRow("command mic during recording") << command << "00111111"
                                                      << "Stop (Ctrl+Shift+Space)";
        // Processing blocks a second import only: the second flag drops to 0 while Record keeps
        // its 1.
        ToolbarState::Inputs importing = ready;
        importing.isProcessing = true;
        QTest::newRow("importing") << importing << "10100000"
                                   << "Record (Ctrl+Shift+Space)";
        // Enhance stays enabled without any text because the same button now stops the run, as its
        // help says.
        ToolbarState::Inputs enhancing = ready;
        enhancing.isEnhancing = true;
        QTest::newRow("enhancing with empty transcript") << enhancing << "11110000"
                                                         << "Record (Ctrl+Shift+Space)";
    }
    void enablement() {
        QFETCH(ToolbarState::Inputs, inputs);
        QFETCH(QString, flags);
        QFETCH(QString, recordHelp);
        const ToolbarState state(inputs);
        QCOMPARE(enabledFlags(state), flags);
        QCOMPARE(state.record.help, recordHelp);
        // The active flag follows isRecording alone, so it stays true in the command mic row where
        // the button is disabled.
        QCOMPARE(state.record.active, inputs.isRecording);
        // Import needs the model as Record does, and gives the same reason.
        const QString reason = recordHelp.section(QStringLiteral(" \u2014 "), 1);
        // Taking the section from field 1 yields what follows the dash in Record's help, or an
        // empty string when there is no dash. While recording, the help reads Stop and names no
        // reason even though the model flag is off, so import's text is not compared there.
        if (!inputs.isRecording)
            QCOMPARE(state.importAudio.help, reason.isEmpty()
                                                 ? QStringLiteral("Import an audio file to transcribe")
                                                 : QStringLiteral("Import an audio file \u2014 ") + reason);
        QCOMPARE(state.enhance.help, inputs.isEnhancing ? QStringLiteral("Stop enhancing") : QStringLiteral("Enhance"));
    }

    void promptItemLabels_data() {
        QTest::addColumn<QString>("providerId");
        QTest::addColumn<QString>("label");
        QTest::newRow("bedrock") << "bedrock-au" << QStringLiteral("P  \u00b7  Bedrock");
        QTest::newRow("mlx") << "mlx-local" << QStringLiteral("P  \u00b7  Local");
        QTest::newRow("cloud") << "cloud-openrouter" << QStringLiteral("P  \u00b7  Cloud");
        QTest::newRow("apple") << "apple-foundation" << QStringLiteral("P  \u00b7  System");
        // An id that matches no known kind gives the bare title, just as a preset without a
        // provider does.
        QTest::newRow("unknown") << "gpt-x" << QStringLiteral("P");
        // A null string stands for "no provider"; the test turns it into nullopt before building
        // the preset.
        QTest::newRow("none") << QString() << QStringLiteral("P");
    }
    void promptItemLabels() {
        QFETCH(QString, providerId);
        QFETCH(QString, label);
        const PromptPreset p =
            preset(QStringLiteral("p"), false, providerId.isNull() ? std::nullopt : std::optional<QString>(providerId));
        QCOMPARE(PromptMenuText::itemLabel(p), label);
        // The middle dot is in the label exactly when a provider was recognised, so "gpt-x" has to
        // give no provider although its id is set.
        QCOMPARE(PromptMenuText::presetProvider(p).has_value(), label.contains(QChar(0x00b7)));
    }

    void promptSelection_data() {
        QTest::addColumn<QList<PromptPreset>>("presets");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QString>("synced");
        QTest::addColumn<QString>("title");
        // Two presets are marked as default, so the rows can tell the first default from the last.
        const QList<PromptPreset> withDefault{preset("a"), preset("b", true), preset("c", true)};
        // A selection that still exists wins over the defaults: "c" stays although "b" is the
        // earlier default.
        QTest::newRow("kept") << withDefault << "c"
                              << "c"
                              << "C";
        QTest::newRow("missing, first default") << withDefault << "gone"
                                                << "b"
                                                << "Select prompt";
        // Without a default the first preset in the list is taken.
        QTest::newRow("missing, no default") << QList<PromptPreset>{preset("a"), preset("b")} << "x"
                                             << "a"
                                             << "Select prompt";
        QTest::newRow("empty library") << QList<PromptPreset>{} << "x"
                                       << ""
                                       << "Select prompt";
    }
    void promptSelection() {
        QFETCH(QList<PromptPreset>, presets);
        QFETCH(QString, current);
        QFETCH(QString, synced);
        QFETCH(QString, title);
        // Both calls get the same stored key. For "gone" the synced key is "b", yet the title asks
        // for a choice, because closedTitle looks up the key it is given and does not apply the
        // fallback.
        QCOMPARE(PromptMenuText::syncedKey(presets, current), synced);
        QCOMPARE(PromptMenuText::closedTitle(presets, current), title);
    }
};

QTEST_GUILESS_MAIN(TestToolbarState)
#include "TestToolbarState.moc"
