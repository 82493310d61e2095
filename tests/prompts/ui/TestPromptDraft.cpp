// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptDraft.h"
#include "prompts/ui/PromptModelTable.h"

#include <QTest>

using namespace vantrel;
using ModelRow = PromptDraft::ModelRow;

namespace {

using ModelChoice = PromptDraft::ModelChoice;

// One entry is enough to give "mlx-local" a picker; the row that passes an empty list instead gets
// the fixed-model caption.
const QList<ModelChoice> localModels{
    {QStringLiteral("qwen3-4b-instruct-2507-4bit"), QStringLiteral("Qwen3 4B Instruct (general)")}};

// Keeps the first half of each pair, in order, so comparisons cover ids and their sequence but not
// the labels.
QStringList modelIds(const QList<ModelChoice>& choices) {
    QStringList ids;
    for (const ModelChoice& choice : choices)
        ids.append(choice.first);
    return ids;
}

} // namespace

// Qt Test runs each `_data` function first, then the function of the same name without the suffix
// once per row. Each test builds its own draft, so nothing carries over between them. Edits go in
// through the setters and are read back through finished(), which returns the preset as it would
// be stored.
class TestPromptDraft : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tagsAreParsedByLine_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // The text splits into five lines: "cardiology", "", "  soap  ", " \t " and "cardiology".
        // The two blank ones are dropped, "soap" loses its outer spaces, and the repeated tag
        // stays because nothing removes duplicates.
        QTest::newRow("blanks dropped, duplicates kept") << QStringLiteral("cardiology\n\n  soap  \n \t \ncardiology")
                                                         << QStringList{"cardiology", "soap", "cardiology"};
        QTest::newRow("case and inner spaces kept") << QStringLiteral("\tSOAP Note\n") << QStringList{"SOAP Note"};
        QTest::newRow("empty") << QString() << QStringList{};
        // Lines end at "\n" alone and trimming takes spaces and tabs, so "\r" stays on the first
        // tag. QString::trimmed() would strip it and fail this row.
        QTest::newRow("carriage return is not trimmed") << QStringLiteral("a\r\nb") << QStringList{"a\r", "b"};
    }
    void tagsAreParsedByLine() {
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // The same table is run through the static parser and through a draft, so setTagsText()
        // cannot drift from parseTags().
        QCOMPARE(PromptDraft::parseTags(text), expected);
        PromptDraft draft(PromptPreset(), promptModelTable({}));
        draft.setTagsText(text);
        QCOMPARE(draft.finished().tags, expected);
    }

    void tagsTextStartsAsOneTagPerLine() {
        PromptPreset preset;
        preset.tags = {QStringLiteral("a"), QStringLiteral("b")};
        QCOMPARE(PromptDraft(preset, promptModelTable({})).tagsText(), QStringLiteral("a\nb"));
    }

    void saveNeedsATitleAndABody_data() {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("body");
        QTest::addColumn<bool>("canSave");
        QTest::newRow("blank") << QString() << QString() << false;
        QTest::newRow("title of spaces") << QStringLiteral("   ") << QStringLiteral("b") << false;
        QTest::newRow("body of spaces and tabs") << QStringLiteral("T") << QStringLiteral(" \t ") << false;
        // Blank means nothing but spaces and tabs. Line breaks count as content here and in the
        // title row below, so a check built on QString::trimmed() would wrongly refuse both.
        QTest::newRow("body of line breaks") << QStringLiteral("T") << QStringLiteral("\n\n") << true;
        QTest::newRow("title of a line break") << QStringLiteral("\n") << QStringLiteral("b") << true;
        QTest::newRow("both") << QStringLiteral("T") << QStringLiteral("b") << true;
    }
    void saveNeedsATitleAndABody() {
        QFETCH(QString, title);
        QFETCH(QString, body);
        QFETCH(bool, canSave);
        PromptDraft draft(PromptPreset(), promptModelTable({}));
        draft.setTitle(title);
        draft.setBody(body);
        // finished() is read for the rows that cannot be saved too, so it has to return the draft
        // as it stands and leave the refusal to canSave().
        QCOMPARE(draft.canSave(), canSave);
        QCOMPARE(draft.finished().title, title); // saved untrimmed
    }

    /// The heading says whether the prompt is being added or edited, whatever is typed into the title since.
    void headingSaysWhetherThePromptIsAdded_data() {
        QTest::addColumn<QString>("openedWith");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("heading");
        QTest::newRow("new, title typed") << QString() << QStringLiteral("SOAP") << QStringLiteral("New Prompt");
        QTest::newRow("new, spaces typed") << QString() << QStringLiteral("  ") << QStringLiteral("New Prompt");
        // A stored title of a space and a tab counts as blank, so this opens as a new prompt just
        // as an empty title does.
        QTest::newRow("new as spaces, title typed")
            << QStringLiteral(" \t") << QStringLiteral("SOAP") << QStringLiteral("New Prompt");
        QTest::newRow("existing, title cleared")
            << QStringLiteral("SOAP") << QString() << QStringLiteral("Edit Prompt");
        QTest::newRow("existing, renamed")
            << QStringLiteral("SOAP") << QStringLiteral("Letter") << QStringLiteral("Edit Prompt");
    }
    void headingSaysWhetherThePromptIsAdded() {
        QFETCH(QString, openedWith);
        QFETCH(QString, typed);
        QFETCH(QString, heading);
        PromptPreset preset;
        preset.title = openedWith;
        PromptDraft draft(preset, promptModelTable({}));
        // Compared before and after typing: the heading depends on the title the draft was opened
        // with, so setTitle() must not change it.
        QCOMPARE(draft.heading(), heading);
        draft.setTitle(typed);
        QCOMPARE(draft.heading(), heading);
    }

    // allowsChunking has three states: true, false and absent. Switching it on stores true, but
    // switching it off stores absent rather than false.
    void chunkingIsOnOrAbsent() {
        PromptDraft draft(PromptPreset(), promptModelTable({}));
        draft.setChunkingAllowed(true);
        QCOMPARE(draft.finished().allowsChunking, true);
        draft.setChunkingAllowed(false);
        QCOMPARE(draft.finished().allowsChunking, std::nullopt);

        // A stored false reads as "not allowed" and survives as long as the setter is not called.
        // Writing the current state back on opening would turn it into absent.
        PromptPreset storedFalse;
        storedFalse.allowsChunking = false;
        PromptDraft untouched(storedFalse, promptModelTable({}));
        QVERIFY(!untouched.isChunkingAllowed());
        QCOMPARE(untouched.finished().allowsChunking, false);
    }

    // Unlike the title and body checks, this one does no trimming: a single space is kept as a
    // description, and just the empty string becomes absent.
    void descriptionEmptyStoresNone() {
        PromptDraft draft(PromptPreset(), promptModelTable({}));
        draft.setDescriptionText(QStringLiteral(" "));
        QCOMPARE(draft.finished().description, QStringLiteral(" "));
        draft.setDescriptionText(QString());
        QCOMPARE(draft.finished().description, std::nullopt);
    }

    void modelRowFollowsTheBackEnd_data() {
        QTest::addColumn<QString>("provider");
        QTest::addColumn<QList<ModelChoice>>("local");
        QTest::addColumn<ModelRow>("row");
        QTest::addColumn<QStringList>("models");
        QTest::addColumn<QString>("caption");
        // The tail shared by both captions; the label of the back end goes in front of it.
        const QString fixed = QStringLiteral(" runs a single fixed model \u2014 no model choice.");
        QTest::newRow("settings default") << QString() << localModels << ModelRow::none << QStringList{} << QString();
        // An id missing from the provider list gets neither picker nor caption, the same as no id
        // at all.
        QTest::newRow("unknown back end")
            << QStringLiteral("gpu-cluster") << localModels << ModelRow::none << QStringList{} << QString();
        QTest::newRow("openrouter") << QStringLiteral("cloud-openrouter") << localModels << ModelRow::picker
                                    << QStringList{"anthropic/claude-opus-4-6", "openai/gpt-5", "google/gemini-3-pro"}
                                    << QString();
        QTest::newRow("system model") << QStringLiteral("apple-foundation") << localModels
                                      << ModelRow::fixedModelCaption << QStringList{}
                                      << QStringLiteral("On-device (system model)") + fixed;
        QTest::newRow("bedrock") << QStringLiteral("bedrock-au") << localModels << ModelRow::picker
                                 << QStringList{"claude-sonnet-4-6", "claude-haiku-4-5", "claude-opus-4-6"}
                                 << QString();
        QTest::newRow("local") << QStringLiteral("mlx-local") << localModels << ModelRow::picker
                               << QStringList{"qwen3-4b-instruct-2507-4bit"} << QString();
        // With no local models there is nothing to pick from, so the same back end switches from
        // the picker to the caption.
        QTest::newRow("local, empty catalogue")
            << QStringLiteral("mlx-local") << QList<ModelChoice>{} << ModelRow::fixedModelCaption << QStringList{}
            << QStringLiteral("On-device LLM (local)") + fixed;
    }
    void modelRowFollowsTheBackEnd() {
        QFETCH(QString, provider);
        QFETCH(QList<ModelChoice>, local);
        QFETCH(ModelRow, row);
        QFETCH(QStringList, models);
        QFETCH(QString, caption);
        PromptPreset preset;
        // The table writes "no back end" as an empty string, while the preset needs an absent
        // value for it.
        preset.providerId = provider.isEmpty() ? std::nullopt : std::optional<QString>(provider);
        const PromptDraft draft(preset, promptModelTable(local));
        QCOMPARE(draft.modelRow(), row);
        // The choices hold real models alone. The "Use Settings default" entry seen in the
        // editor's picker is not among them.
        QCOMPARE(modelIds(draft.modelChoices()), models);
        QCOMPARE(draft.fixedModelCaption(), caption);
    }

    void choosingABackEndClearsTheModel() {
        PromptDraft draft(PromptPreset(), promptModelTable(localModels));
        draft.chooseProvider(QStringLiteral("cloud-openrouter"));
        draft.chooseModel(QStringLiteral("openai/gpt-5"));
        QCOMPARE(draft.finished().modelId, QStringLiteral("openai/gpt-5"));
        // Choosing is not a no-op when the value is unchanged: the model is cleared even though it
        // would still fit the back end. Code that merely syncs a view must therefore not call
        // chooseProvider().
        draft.chooseProvider(QStringLiteral("cloud-openrouter")); // the same one again
        QCOMPARE(draft.finished().modelId, std::nullopt);
        draft.chooseModel(QStringLiteral("openai/gpt-5"));
        // An empty string is how the default row is chosen; it must be stored as an absent id, not
        // as an empty one.
        draft.chooseProvider(QString());
        QCOMPARE(draft.finished().providerId, std::nullopt);
        QCOMPARE(draft.finished().modelId, std::nullopt);
        QCOMPARE(draft.modelRow(), ModelRow::none);
        draft.chooseProvider(QStringLiteral("bedrock-au"));
        // The empty string works the same way for the model, and leaves the chosen back end in
        // place.
        draft.chooseModel(QString());
        QCOMPARE(draft.finished().providerId, QStringLiteral("bedrock-au"));
        QCOMPARE(draft.finished().modelId, std::nullopt);
    }

    void providerRowsListEveryBackEndAfterTheDefault() {
        const QList<PromptDraft::ProviderRow> rows = PromptDraft::providerRows();
        QStringList values;
        for (const auto& row : rows)
            values.append(row.value);
        // The default row comes first with an empty value, which chooseProvider() turns into an
        // absent id. The extra parentheses keep the commas inside the braces from splitting the
        // macro's arguments.
        QCOMPARE(values, (QStringList{"", "cloud-openrouter", "apple-foundation", "bedrock-au", "mlx-local"}));
        QCOMPARE(rows.first().label, QStringLiteral("Use Settings default"));
    }

    // These fields have no setter used here, so finished() has to start from the preset the draft
    // was opened with and lay the edits over it. Building a fresh preset would lose the link to
    // the gallery entry and its version, 4 in this case.
    void galleryFieldsComeBackUnchanged() {
        PromptPreset preset;
        preset.id = QStringLiteral("soap-note");
        preset.source = QStringLiteral("gallery");
        preset.galleryId = QStringLiteral("g-soap");
        preset.galleryVersion = 4;
        PromptDraft draft(preset, promptModelTable({}));
        draft.setTitle(QStringLiteral("Edited"));
        draft.setBody(QStringLiteral("Body"));
        const PromptPreset saved = draft.finished();
        QCOMPARE(saved.id, preset.id);
        QCOMPARE(saved.source, preset.source);
        QCOMPARE(saved.galleryId, preset.galleryId);
        QCOMPARE(saved.galleryVersion, preset.galleryVersion);
    }
};

// Runs with a core application and no GUI, which is enough because no test here creates a widget.
QTEST_GUILESS_MAIN(TestPromptDraft)
#include "TestPromptDraft.moc"
