// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "settings/LLMBackendView.h"
#include "settings/ModelChoices.h"

#include <QLocale>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>

using namespace vantrel;
using Reason = SystemLanguageModel::UnavailableReason;

/// The LLM tab's back-end sections: the caption per back end and system-model state, which model picker is
/// live, and the rows of the model pickers.
class TestLLMBackendView : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    // Set once for the whole class, as no test here changes it. Captions are compared as complete
    // strings, so any number written through the default locale has to look the same on every
    // machine.
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates)); }

    void captionAndPickers_data() {
        // The back end and the reason travel as plain integers, so their enums need no metatype
        // declaration. The test casts them back before use.
        QTest::addColumn<int>("selected");
        QTest::addColumn<int>("reason"); // -1: the system model is available
        QTest::addColumn<bool>("localPicker");
        QTest::addColumn<bool>("bedrockEnabled");
        QTest::addColumn<bool>("openRouterEnabled");
        QTest::addColumn<QString>("caption"); // "local": the local model's caption
        const QString available = QStringLiteral("On-device runs the local Qwen3 model through llama.cpp with a "
                                                 "4,096-token window. Free, private, no network.");
        const QString notDownloaded =
            QStringLiteral("On-device unavailable \u2014 The local model isn't downloaded yet.");
        // Works as "no reason" because the test sets a reason only for values from 0 upwards.
        const int none = -1;
        using P = EnhanceProviderID;
        // The cloud back end enables the OpenRouter picker, and the next row shows that it stays
        // enabled when the on-device model is missing. Availability changes only the caption.
        QTest::newRow("cloud, available") << int(P::cloud) << none << false << false << true << available;
        QTest::newRow("cloud, not downloaded")
            << int(P::cloud) << int(Reason::notDownloaded) << false << false << true << notDownloaded;
        QTest::newRow("bedrock, available") << int(P::bedrock) << none << false << true << false << available;
        QTest::newRow("bedrock, downloading")
            << int(P::bedrock) << int(Reason::downloading) << false << true << false
            << QStringLiteral("On-device unavailable \u2014 The local model is still downloading.");
        // With the system model selected, no picker is live, whether the model loaded or not.
        QTest::newRow("system model, failed to load")
            << int(P::onDevice) << int(Reason::failedToLoad) << false << false << false
            << QStringLiteral("On-device unavailable \u2014 The local model failed to load.");
        QTest::newRow("system model, available") << int(P::onDevice) << none << false << false << false << available;
        QTest::newRow("local, available") << int(P::localModel) << none << true << false << false << "local";
        // Same expectation as the row above despite the reason: when the local model is selected,
        // its own caption is shown and the unavailable text isn't.
        QTest::newRow("local, reason not shown")
            << int(P::localModel) << int(Reason::notDownloaded) << true << false << false << "local";
    }
    void captionAndPickers() {
        QFETCH(int, selected);
        QFETCH(int, reason);
        QFETCH(bool, localPicker);
        QFETCH(bool, bedrockEnabled);
        QFETCH(bool, openRouterEnabled);
        QFETCH(QString, caption);
        Settings settings(m_dir.filePath(QStringLiteral("s.conf")));
        // No model is named and the test writes nothing to the settings, so each row gets the
        // model chosen by default.
        const LocalModelSpec spec = LocalModelSpec::resolve(std::nullopt, settings);
        // Left as constructed it means available; a row with a reason makes it unavailable.
        SystemLanguageModel::Availability availability;
        if (reason >= 0)
            availability.reason = Reason(reason);
        const LLMBackendView view = LLMBackendView::of(EnhanceProviderID(selected), spec, availability);
        QCOMPARE(view.showsLocalModelPicker, localPicker);
        QCOMPARE(view.bedrockPickerEnabled, bedrockEnabled);
        QCOMPARE(view.openRouterPickerEnabled, openRouterEnabled);
        // This caption begins with text taken from the resolved model, so the test checks its
        // parts. The other captions are compared whole.
        if (caption == QLatin1String("local")) {
            QVERIFY(view.caption.startsWith(spec.blurb));
            QVERIFY(view.caption.contains(QStringLiteral("Downloads ~2.5 GB on first use.")));
            QVERIFY(view.caption.contains(QStringLiteral("llama.cpp")));
            // The caption must not mention a GPU or the battery, so these two checks fail if such
            // wording is added.
            QVERIFY(!view.caption.contains(QStringLiteral("GPU")));
            QVERIFY(!view.caption.contains(QStringLiteral("battery")));
        } else {
            QCOMPARE(view.caption, caption);
        }
    }

    void modelRowsShowLabelsAndSelectIds() {
        Settings settings(m_dir.filePath(QStringLiteral("m.conf")));
        // The three lists go through the same checks, so a model added to any of them is covered
        // without a new test.
        const QList<QList<ModelChoice>> lists{bedrockModelChoices(), openRouterModelChoices(),
                                              LocalModelSpec::modelChoices(settings)};
        for (const QList<ModelChoice>& choices : lists) {
            QSet<QString> ids;
            for (const ModelChoice& choice : choices) {
                // A choice holds the id first and the label second, while an option takes the
                // label first. Swapping them would show ids to the user and select by label.
                QCOMPARE(modelOptionLabel(choice), (ModelOption{choice.second, choice.first}));
                ids.insert(choice.first);
            }
            // The set drops duplicates: three choices with two distinct ids would give 2 against 3
            // and fail.
            QCOMPARE(ids.size(), choices.size()); // a row selects one model only
        }
        // The session's starting models are rows of their pickers.
        QCOMPARE(bedrockModelChoices().first(), (ModelChoice{"claude-sonnet-4-6", "Claude Sonnet 4.6 (AU)"}));
        // The order matters here: moving either of these OpenRouter entries, or putting another
        // one ahead of them, breaks the comparison even if both stay in the list.
        QCOMPARE(openRouterModelChoices().first(), (ModelChoice{"anthropic/claude-opus-4-6", "Claude Opus 4.6"}));
        QCOMPARE(openRouterModelChoices().at(1), (ModelChoice{"openai/gpt-5", "GPT-5"}));
    }
};

// The view is a plain value computed from its inputs, so these tests run without a GUI
// application.
QTEST_GUILESS_MAIN(TestLLMBackendView)
#include "TestLLMBackendView.moc"
