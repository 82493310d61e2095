// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/ui/ContentPlaceholder.h"
#include "platform/ui/LazyRowListView.h"
#include "prompts/PromptGalleryService.h"
#include "prompts/PromptStore.h"
#include "prompts/ui/GalleryFixture.h"
#include "prompts/ui/GalleryPreview.h"
#include "prompts/ui/PromptEditor.h"
#include "prompts/ui/PromptGalleryView.h"
#include "prompts/ui/PromptsSettingsTab.h"
#include "session/SessionStore.h"
#include "support/LoopbackServer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>

#include <httplib.h>
#include <mutex>

using namespace vantrel;
using Content = PromptGalleryView::Content;

namespace {

// Handed to the tabs and editors below. None of these tests selects the local back end, so its
// contents do not show up in the expected rows.
const QList<ModelChoice> localModels{
    {QStringLiteral("qwen3-4b-instruct-2507-4bit"), QStringLiteral("Qwen3 4B Instruct (general)")}};

// Keeps the order in which the labels were found, so comparing tag chips checks their sequence as
// well.
QStringList texts(const QList<QLabel*>& labels) {
    QStringList result;
    for (const QLabel* label : labels)
        result.append(label->text());
    return result;
}

// Returns null when there is no such button. Tests use that to check that a control is absent, for
// example that "add" is gone once a prompt is in the library.
QPushButton* button(QWidget* in, const char* name) { return in->findChild<QPushButton*>(QLatin1String(name)); }

/// The pieces of one built row of the Prompts tab.
struct PresetRowView {
    // Owned by the list, and null when that row is not built. The other members dereference it, so
    // check it first where the row may be missing.
    QWidget* widget = nullptr;
    QString title() const { return widget->findChild<QLabel*>(QStringLiteral("title"))->text(); }
    QPushButton* use() const { return widget->findChild<QPushButton*>(QStringLiteral("use")); }
    // The mark is looked up by its existence, not its visibility: an inactive row must have no
    // such label at all.
    bool active() const { return widget->findChild<QLabel*>(QStringLiteral("activeMark")) != nullptr; }
};

} // namespace

// init() and cleanup() run around each test, so each one starts with new settings, a two-preset
// library, a session, a local HTTP server and a gallery service that points at it. The widgets
// under test are built on the stack inside the tests and hold references to these objects, so they
// are gone before cleanup() takes the objects down.
class TestPromptsWidgets : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Numbers the files and folders. m_dir lasts for the whole run, so without it a test would
    // reopen what an earlier one had written.
    int m_files = 0;
    // Passed by reference to the session and the library, so it is declared before them: members
    // are destroyed in reverse order, which lets it outlive both.
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<PromptStore> m_prompts;
    std::unique_ptr<test::LoopbackServer> m_host;
    // The mutex and the catalog bytes it guards. Tests write the bytes while the server's handler
    // reads them on another thread, so both sides take the lock.
    std::shared_ptr<std::pair<std::mutex, std::string>> m_catalog;
    std::unique_ptr<PromptGalleryService> m_gallery;

    // Gives a path without creating the file. In the first test init() takes 1.conf, then the
    // folder res2, then 3.json; the next test goes on from 4.
    QString nextFile(const char* suffix) { return m_dir.filePath(QString::number(++m_files) + QLatin1String(suffix)); }

    /// A library of the shipped presets in `folder`'s PromptPresets.json.
    void makeLibrary(const QByteArray& presets) {
        const QString folder = m_dir.filePath(QStringLiteral("res%1").arg(++m_files));
        QDir().mkpath(folder);
        QFile file(QDir(folder).filePath(QStringLiteral("PromptPresets.json")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(presets);
        // Closing writes out the buffered presets before the store is given the folder.
        file.close();
        m_prompts = std::make_unique<PromptStore>(*m_settings, QStringList{folder});
    }

    // Replaces what the server hands out from the next catalog request on. Call it before the
    // sheet is shown, since the first showing starts the load.
    void serveCatalog(const QByteArray& bytes) {
        std::lock_guard lock(m_catalog->first);
        m_catalog->second = bytes.toStdString();
    }

    // Looks the row up anew on each call. A change to the library or the session may replace the
    // row's widget, so the tests call this again instead of keeping an earlier result.
    static PresetRowView presetRow(const PromptsSettingsTab& tab, int row) {
        QCoreApplication::processEvents(); // rows are rebuilt after a change
        return {tab.list()->rowWidget(row)};
    }

private Q_SLOTS:
    void initTestCase() {
        // Set once for the whole run; it swallows the log lines that would otherwise mix with the
        // test output.
        log::setPrintSinkForTesting([](const QString&) {});
    }

    // Builds things in order of dependence: the settings before the session and library that take
    // them, and a running server before the gallery service that is given its address.
    void init() {
        m_settings = std::make_unique<Settings>(nextFile(".conf"));
        m_session = std::make_unique<SessionStore>(*m_settings);
        // Row 0 is "polish", the default, and row 1 is "letter". Tests count on these positions,
        // and on a prompt added later landing in row 2.
        makeLibrary("[{\"id\": \"polish\", \"title\": \"Polish\", \"body\": \"p\", \"isDefault\": true},"
                    " {\"id\": \"letter\", \"title\": \"Letter\", \"body\": \"l\", \"isDefault\": false}]");
        m_catalog = std::make_shared<std::pair<std::mutex, std::string>>();
        m_host = std::make_unique<test::LoopbackServer>();
        // A plain pointer is enough for the handler, because the handler belongs to the server
        // inside this very object and cannot outlive it.
        test::LoopbackServer* host = m_host.get();
        // Copied so that the handler holds its own share of the bytes and never touches the test
        // object's member from the server's thread.
        auto catalog = m_catalog;
        m_host->server().Get(
            "/prompts/latest.json", [host](const httplib::Request& request, httplib::Response& response) {
                // This handler records its request and the catalog handler does not, so one
                // refresh counts as one request however the catalog itself is fetched.
                host->seen(request);
                // Built while answering, when the server is already listening, so the reply names
                // the address the server really has.
                const std::string url = host->url(QStringLiteral("/catalog.json")).toString().toStdString();
                response.set_content("{\"version\": 1, \"url\": \"" + url + "\"}", "application/json");
            });
        m_host->server().Get("/catalog.json", [catalog](const httplib::Request&, httplib::Response& response) {
            std::lock_guard lock(catalog->first);
            // A type the server leaves uncompressed: compressing a long catalog would take it seconds.
            response.set_content(catalog->second, "application/octet-stream");
        });
        // Started after both routes are in place, so no request can arrive while they are being
        // registered.
        QVERIFY(m_host->start());
        // The file path is new for each test, so no gallery saved by an earlier one can turn up.
        // The test that stops the server relies on this to end with no prompts.
        m_gallery = std::make_unique<PromptGalleryService>(PromptGalleryService::Options{
            m_host->url(QStringLiteral("/prompts/latest.json")), nextFile(".json"), 2000, 2000});
    }
    // Takes users down before what they use: the gallery service before its server, the library
    // and session before the settings. The settings stay until the next init() replaces them, when
    // nothing refers to them any more.
    void cleanup() {
        m_gallery.reset();
        m_host.reset();
        m_prompts.reset();
        m_session.reset();
    }

    // --- The Prompts tab ---

    void tabListsTheLibraryWithItsCountAndMarks() {
        PromptPreset fromGallery;
        // An empty title is allowed in the library; the row has to show "(untitled)" in its place.
        fromGallery.title = QString();
        fromGallery.body = QStringLiteral("b");
        // The library keeps a single default, so adding this prompt must also take the badge away
        // from "polish".
        fromGallery.isDefault = true;
        fromGallery.source = QStringLiteral("gallery");
        // Chips drop the part before the first hyphen and capitalise the rest: "domain-cardiology"
        // shows as "Cardiology" and "format-soap-note" as "Soap Note".
        fromGallery.tags = {QStringLiteral("domain-cardiology"), QStringLiteral("format-soap-note")};
        m_prompts->add(fromGallery);
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.resize(700, 500);
        tab.show();
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("3 prompts"));
        const PresetRowView added = presetRow(tab, 2);
        QVERIFY(added.widget);
        QCOMPARE(added.title(), QStringLiteral("(untitled)"));
        QVERIFY(added.widget->findChild<QLabel*>(QStringLiteral("defaultBadge")));
        QVERIFY(added.widget->findChild<QLabel*>(QStringLiteral("galleryBadge")));
        QCOMPARE(texts(added.widget->findChildren<QLabel*>(QStringLiteral("tagChip"))),
                 (QStringList{"Cardiology", "Soap Note"}));
        // The added default took the mark from the first preset.
        QVERIFY(!presetRow(tab, 0).widget->findChild<QLabel*>(QStringLiteral("defaultBadge")));
        QVERIFY(!presetRow(tab, 0).widget->findChild<QLabel*>(QStringLiteral("galleryBadge")));
    }

    // A 170-character title is cut at its end with "…" on a small window's tab, and its row's buttons stay in view.
    void aLongTitleIsCutAtItsEnd() {
        PromptPreset longOne;
        // leftJustified() pads the sentence with dots up to exactly 170 characters, so the length
        // does not depend on the wording.
        longOne.title =
            QStringLiteral("Comprehensive consultation summary with history, examination, assessment, plan, "
                           "medication changes, referrals and follow-up appointments")
                .leftJustified(170, u'.');
        longOne.body = QStringLiteral("b");
        m_prompts->add(longOne);
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.resize(560, 500);
        tab.show();
        // The title is cut to the width its label is given, so the window has to be laid out
        // before the text is read.
        QVERIFY(QTest::qWaitForWindowExposed(&tab));
        const PresetRowView row = presetRow(tab, 2);
        QVERIFY(row.widget);
        const QString shown = row.title();
        // Three checks in one: the text ends in an ellipsis, more than a few characters are left,
        // and what precedes the ellipsis is the start of the real title. The last one rules out a
        // cut in the middle.
        QVERIFY2(shown.endsWith(QChar(0x2026)) && shown.size() > 8 && longOne.title.startsWith(shown.chopped(1)),
                 qPrintable(shown));
        QWidget* edit = row.widget->findChild<QPushButton*>(QStringLiteral("edit"));
        // The button's rectangle is moved into the row's coordinates and must lie wholly inside
        // the row; a title that claimed its full width would push it out.
        QVERIFY(
            QRect(QPoint(0, 0), row.widget->size()).contains(QRect(edit->mapTo(row.widget, QPoint()), edit->size())));
    }

    void useMakesOneRowActive() {
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.resize(700, 500);
        tab.show();
        // Set after the tab is shown, so the tab has to follow a change made elsewhere and not
        // just read the key when it is built.
        m_session->setSelectedPromptKey(QStringLiteral("polish"));
        QVERIFY(presetRow(tab, 0).active());
        QCOMPARE(presetRow(tab, 0).use()->text(), QStringLiteral("Active"));
        QVERIFY(!presetRow(tab, 0).use()->isEnabled());
        // The click goes through the session: it stores the row's id as the selected key, and both
        // rows then redraw from that key. The old row must get back an enabled "Use" button.
        QTest::mouseClick(presetRow(tab, 1).use(), Qt::LeftButton);
        QCOMPARE(m_session->selectedPromptKey(), QStringLiteral("letter"));
        QVERIFY(presetRow(tab, 1).active());
        QVERIFY(!presetRow(tab, 0).active());
        QCOMPARE(presetRow(tab, 0).use()->text(), QStringLiteral("Use"));
        QVERIFY(presetRow(tab, 0).use()->isEnabled());
    }

    void deleteRemovesThatRowAloneAndLeavesTheKey() {
        // The copy keeps the id "letter", so two rows match one session key. Only the title tells
        // them apart.
        PromptPreset twin = m_prompts->items().at(1);
        twin.title = QStringLiteral("Letter twin");
        m_prompts->add(twin); // shares the id "letter"
        m_session->setSelectedPromptKey(QStringLiteral("letter"));
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.resize(700, 500);
        tab.show();
        QVERIFY(presetRow(tab, 1).active());
        QVERIFY(presetRow(tab, 2).active()); // both share the session's id
        // Removal goes by position. Removing by id would take the twin as well; here the twin
        // moves up from row 2 to row 1.
        tab.remove(1);
        QCOMPARE(m_prompts->items().size(), 2);
        QCOMPARE(m_prompts->items().at(1).title, QStringLiteral("Letter twin"));
        QCOMPARE(m_session->selectedPromptKey(), QStringLiteral("letter"));
        // Now no prompt with the id "letter" is left. No row is active, but the session's key is
        // deliberately expected to stay as it was.
        tab.remove(1);
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("1 prompt"));
        QVERIFY(!presetRow(tab, 0).active());
        QCOMPARE(m_session->selectedPromptKey(), QStringLiteral("letter"));
    }

    void rowMenuEditsAndDeletes() {
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.resize(700, 500);
        tab.show();
        // This pointer is used for both menu actions. Cancelling the editor changes nothing in the
        // library, so the test counts on the row still being there for Delete.
        QWidget* row = presetRow(tab, 1).widget;
        // Sends the row a context-menu event and looks for the entry in the menu that appears as
        // its child. Returns null if there is no menu or no entry with that text.
        const auto menuAction = [row](const QString& text) -> QAction* {
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), row->mapToGlobal(QPoint(5, 5)));
            QCoreApplication::sendEvent(row, &event);
            auto* menu = row->findChild<QMenu*>();
            for (QAction* action : menu ? menu->actions() : QList<QAction*>{}) {
                if (action->text() == text)
                    return action;
            }
            return nullptr;
        };
        QAction* edit = menuAction(QStringLiteral("Edit"));
        QVERIFY(edit);
        edit->trigger();
        // The editor is a child of the tab and opens without blocking, so trigger() returns and
        // the test can go on to inspect it.
        auto* editor = tab.findChild<PromptEditor*>();
        QVERIFY(editor && editor->isVisible());
        QCOMPARE(editor->findChild<QLineEdit*>(QStringLiteral("title"))->text(), QStringLiteral("Letter"));
        editor->reject();
        QAction* remove = menuAction(QStringLiteral("Delete"));
        QVERIFY(remove);
        remove->trigger();
        QCOMPARE(m_prompts->items().size(), 1);
        QCOMPARE(m_prompts->items().first().id, QStringLiteral("polish"));
    }

    void deleteKeyRemovesTheCurrentRow() {
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.resize(700, 500);
        tab.show();
        tab.list()->setFocus();
        // The Delete key acts on the list's current row, so row 1 has to be made current before
        // the key is sent.
        tab.list()->setCurrentIndex(tab.list()->model()->index(1, 0));
        QTest::keyClick(tab.list(), Qt::Key_Delete);
        QCOMPARE(m_prompts->items().size(), 1);
        QCOMPARE(m_prompts->items().first().id, QStringLiteral("polish"));
    }

    void emptyLibraryShowsThePlaceholderAndResetAsks() {
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.show();
        // Rows move up after a removal, so removing row 0 twice empties the two-preset library.
        tab.remove(0);
        tab.remove(0);
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("0 prompts"));
        auto* content = tab.findChild<QStackedWidget*>();
        QVERIFY(qobject_cast<ContentPlaceholder*>(content->currentWidget()));
        QCOMPARE(qobject_cast<ContentPlaceholder*>(content->currentWidget())->title(), QStringLiteral("No Prompts"));

        // The question is returned while still open instead of blocking until answered, which lets
        // the test press its buttons. Cancel must leave the library empty.
        QMessageBox* cancelled = tab.confirmReset();
        QCOMPARE(cancelled->text(), QStringLiteral("Reset prompts to bundled defaults?"));
        cancelled->button(QMessageBox::Cancel)->click();
        QCOMPARE(m_prompts->items().size(), 0);

        // The second time the question is reached through the tab's own button. The box found must
        // be a visible one, not the one cancelled above.
        QTest::mouseClick(button(&tab, "resetToDefaults"), Qt::LeftButton);
        auto* confirmation = tab.findChild<QMessageBox*>(QStringLiteral("resetConfirmation"));
        QVERIFY(confirmation && confirmation->isVisible());
        button(confirmation, "reset")->click();
        // The presets come back from the shipped file even though the library had been emptied by
        // hand.
        QCOMPARE(m_prompts->items().size(), 2);
        QCOMPARE(tab.findChild<QLabel*>(QStringLiteral("count"))->text(), QStringLiteral("2 prompts"));
    }

    void placeholderShowsEveryLineOfALongDescription() {
        ContentPlaceholder placeholder(
            QStringLiteral("tray"), QStringLiteral("No prompts"),
            QStringLiteral("Select text in a note, right-click it and choose the action that "
                           "saves it, so that the same correction is made from now on."));
        placeholder.resize(300, 400);
        placeholder.show();
        QVERIFY(QTest::qWaitForWindowExposed(&placeholder));
        auto* description = placeholder.findChild<QLabel*>(QStringLiteral("placeholderDescription"));
        // Makes sure the text really wraps to more than two lines at this width. Otherwise the
        // height check below would pass without showing anything.
        QVERIFY(description->heightForWidth(description->width()) > description->fontMetrics().height() * 2);
        // A wrapped label can be given less height than its text needs, which would hide the last
        // lines; it must get at least what its current width calls for.
        QVERIFY(description->height() >= description->heightForWidth(description->width()));
    }

    void editSavesInPlaceAndAddAppends() {
        PromptsSettingsTab tab(*m_session, *m_prompts, *m_gallery, localModels);
        tab.show();
        PromptEditor* editor = tab.edit(0);
        QVERIFY(editor->isVisible());
        QCOMPARE(editor->findChild<QLabel*>(QStringLiteral("heading"))->text(), QStringLiteral("Edit Prompt"));
        auto* body = editor->findChild<QPlainTextEdit*>(QStringLiteral("body"));
        body->setPlainText(QStringLiteral("Polish harder."));
        QTest::mouseClick(button(editor, "save"), Qt::LeftButton);
        // An edit replaces the prompt at its own position, so the changed body is at index 0 and
        // the count stays at 2.
        QCOMPARE(m_prompts->items().at(0).body, QStringLiteral("Polish harder."));
        QCOMPARE(m_prompts->items().size(), 2);

        PromptEditor* added = tab.addNew();
        auto* title = added->findChild<QLineEdit*>(QStringLiteral("title"));
        // The new prompt's id is made from its title. "polish" is already taken, so the store is
        // expected to give "polish-2".
        QTest::keyClicks(title, QStringLiteral("Polish"));
        added->findChild<QPlainTextEdit*>(QStringLiteral("body"))->setPlainText(QStringLiteral("x"));
        // Calls the save slot directly, while the edit above went through the button; both must
        // reach the library.
        added->save();
        QCOMPARE(m_prompts->items().size(), 3);
        QCOMPARE(m_prompts->items().last().id, QStringLiteral("polish-2"));
    }

    // --- The editor ---

    void editorSaveFollowsTheTitleAndBody() {
        PromptPreset saved;
        int saves = 0;
        // The editor hands the finished preset to this callback and knows nothing of a library.
        // Counting the calls shows when nothing was saved as well as when something was.
        PromptEditor editor(PromptPreset(), localModels, [&](const PromptPreset& preset) {
            saved = preset;
            ++saves;
        });
        editor.open();
        QVERIFY(QTest::qWaitForWindowExposed(&editor));
        auto* heading = editor.findChild<QLabel*>(QStringLiteral("heading"));
        auto* title = editor.findChild<QLineEdit*>(QStringLiteral("title"));
        auto* body = editor.findChild<QPlainTextEdit*>(QStringLiteral("body"));
        QPushButton* save = button(&editor, "save");
        QCOMPARE(heading->text(), QStringLiteral("New Prompt"));
        QVERIFY(!save->isEnabled());
        // A new prompt has no back end of its own, so there is no model to choose and the picker
        // stays hidden.
        QVERIFY(!editor.findChild<QComboBox*>(QStringLiteral("model"))->isVisible());

        // These two spaces stay in the field, and "SOAP" is typed after them further down. That is
        // why the saved title is "  SOAP": it is stored as typed.
        QTest::keyClicks(title, QStringLiteral("  "));
        body->setPlainText(QStringLiteral("text"));
        QVERIFY(!save->isEnabled());
        QCOMPARE(heading->text(), QStringLiteral("New Prompt"));
        QTest::keyClick(title, Qt::Key_Return);                     // Return in a field never saves
        QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier); // nor Ctrl+Return while Save is disabled
        QCOMPARE(saves, 0);

        QTest::keyClicks(title, QStringLiteral("SOAP"));
        QCOMPARE(heading->text(), QStringLiteral("New Prompt")); // still being added
        QVERIFY(save->isEnabled());
        editor.findChild<QPlainTextEdit*>(QStringLiteral("tags"))->setPlainText(QStringLiteral("a\n\n  b \n"));
        // Ticking and then unticking leaves the value absent, not false, as the draft's setter
        // does.
        editor.findChild<QCheckBox*>(QStringLiteral("chunking"))->setChecked(true);
        editor.findChild<QCheckBox*>(QStringLiteral("chunking"))->setChecked(false);
        // The shortcut works from inside the body field once Save is enabled, and must save
        // exactly once.
        QTest::keyClick(body, Qt::Key_Return, Qt::ControlModifier);
        QCOMPARE(saves, 1);
        QCOMPARE(saved.title, QStringLiteral("  SOAP"));
        QCOMPARE(saved.tags, (QStringList{"a", "b"}));
        QCOMPARE(saved.allowsChunking, std::nullopt);
        // A successful save also closes the editor.
        QVERIFY(!editor.isVisible());
    }

    void editorModelRowFollowsTheProvider() {
        PromptPreset preset;
        preset.title = QStringLiteral("T");
        preset.body = QStringLiteral("B");
        preset.providerId = QStringLiteral("cloud-openrouter");
        preset.modelId = QStringLiteral("openai/gpt-5");
        PromptPreset saved;
        PromptEditor editor(preset, localModels, [&](const PromptPreset& p) { saved = p; });
        editor.show();
        auto* provider = editor.findChild<QComboBox*>(QStringLiteral("provider"));
        auto* model = editor.findChild<QComboBox*>(QStringLiteral("model"));
        auto* fixed = editor.findChild<QLabel*>(QStringLiteral("fixedModel"));
        QCOMPARE(provider->currentText(), QStringLiteral("Cloud (OpenRouter)"));
        QCOMPARE(model->currentText(), QStringLiteral("GPT-5"));

        const int bedrock = provider->findData(QStringLiteral("bedrock-au"));
        provider->setCurrentIndex(bedrock);
        // QComboBox emits activated() when a user picks an entry, not when setCurrentIndex() is
        // called, so the test emits it by hand to act as the user's choice.
        Q_EMIT provider->activated(bedrock);
        QVERIFY(model->isVisible());
        // Changing the back end clears "openai/gpt-5", so the picker falls back to its first
        // entry.
        QCOMPARE(model->currentText(), QStringLiteral("Use Settings default"));
        QStringList rows;
        for (int i = 0; i < model->count(); ++i)
            rows.append(model->itemText(i));
        // The picker puts "Use Settings default" ahead of the back end's models, which gives one
        // row more than the draft's own list of choices.
        QCOMPARE(rows, (QStringList{"Use Settings default", "Claude Sonnet 4.6 (AU)", "Claude Haiku 4.5 (AU)",
                                    "Claude Opus 4.6 (AU)"}));

        const int system = provider->findData(QStringLiteral("apple-foundation"));
        provider->setCurrentIndex(system);
        Q_EMIT provider->activated(system);
        // The picker and the caption take turns: a back end with one fixed model hides the first
        // and shows the second.
        QVERIFY(!model->isVisible());
        QVERIFY(fixed->isVisible());
        QCOMPARE(fixed->text(),
                 QStringLiteral("On-device (system model) runs a single fixed model \u2014 no model choice."));
        editor.save();
        QCOMPARE(saved.providerId, QStringLiteral("apple-foundation"));
        QCOMPARE(saved.modelId, std::nullopt);
    }

    void editorKeepsAnUnknownBackEndUntouched() {
        PromptPreset preset;
        preset.title = QStringLiteral("T");
        preset.body = QStringLiteral("B");
        preset.providerId = QStringLiteral("gpu-cluster");
        preset.modelId = QStringLiteral("big");
        PromptPreset saved;
        PromptEditor editor(preset, localModels, [&](const PromptPreset& p) { saved = p; });
        editor.show();
        // "gpu-cluster" is not among the entries, so no entry is selected. Falling back to index 0
        // would show the Settings default in place of what is stored.
        QCOMPARE(editor.findChild<QComboBox*>(QStringLiteral("provider"))->currentIndex(), -1);
        QVERIFY(!editor.findChild<QComboBox*>(QStringLiteral("model"))->isVisible());
        editor.save();
        // Compares the whole preset: opening and saving without a change must not write the view's
        // empty selection over the unknown provider or its model "big".
        QCOMPARE(saved, preset);
    }

    // --- The gallery sheet ---

    void sheetShowsItsFourStates() {
        serveCatalog(test::catalogBytes(
            {test::galleryPrompt(QStringLiteral("SOAP")), test::galleryPrompt(QStringLiteral("Letter"))}));
        PromptGalleryView sheet(*m_gallery, *m_prompts);
        // Building the sheet loads nothing, so before it is shown there is no gallery to list.
        QCOMPARE(sheet.content(), Content::noPrompts);
        sheet.show();
        // Checked straight after show(), before the event loop has run, so loading has to be
        // entered at once.
        QCOMPARE(sheet.content(), Content::loading); // the first showing loads
        QVERIFY(!button(&sheet, "refresh")->isEnabled());
        // The answer comes over HTTP, so this keeps running the event loop until the list appears
        // or the wait times out.
        QTRY_COMPARE(sheet.content(), Content::list);
        QVERIFY(button(&sheet, "refresh")->isEnabled());
        QVERIFY(sheet.findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());
        QVERIFY(!sheet.findChild<QWidget*>(QStringLiteral("statusLine"))->isVisible());

        auto* query = sheet.findChild<QLineEdit*>(QStringLiteral("query"));
        auto* count = sheet.findChild<QLabel*>(QStringLiteral("resultCount"));
        QVERIFY(!count->isVisible());
        // A query of nothing but spaces matches both prompts, yet the count is shown because the
        // field is not empty.
        QTest::keyClicks(query, QStringLiteral("   "));
        QCOMPARE(sheet.shownPrompts().size(), 2);
        QVERIFY(count->isVisible());
        QCOMPARE(count->text(), QStringLiteral("2"));
        query->setText(QStringLiteral("zebra"));
        QCOMPARE(sheet.content(), Content::noResults);
        QCOMPARE(sheet.findChild<ContentPlaceholder*>(QStringLiteral("noResults"))->title(),
                 QStringLiteral("No Results for \u201czebra\u201d"));
        // The search bar has to stay when nothing matches, or the query could not be corrected.
        QVERIFY(sheet.findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());
        button(&sheet, "clearQuery")->click();
        QCOMPARE(sheet.content(), Content::list);

        // A second sheet shows the loaded gallery at once and fetches nothing.
        const size_t requests = m_host->seenRequests().size();
        PromptGalleryView again(*m_gallery, *m_prompts);
        again.show();
        QCOMPARE(again.content(), Content::list);
        // Gives an unwanted fetch time to reach the server; comparing at once could pass before it
        // arrived.
        QTest::qWait(50);
        QCOMPARE(m_host->seenRequests().size(), requests);
        button(&again, "refresh")->click();
        // Refresh does contact the server even though a gallery is loaded, and adds one recorded
        // request.
        QTRY_COMPARE(m_host->seenRequests().size(), requests + 1);
        QTest::keyClick(&again, Qt::Key_Return); // Return is Done
        QVERIFY(!again.isVisible());
    }

    void sheetWithoutNetworkOrCacheShowsNoPrompts() {
        // The server is stopped before the first load while the service keeps its address, so the
        // request fails.
        m_host.reset();
        PromptGalleryView sheet(*m_gallery, *m_prompts);
        sheet.show();
        QCOMPARE(sheet.content(), Content::loading);
        // A failed load with nothing to fall back on ends in the empty state. The status line then
        // carries the reason, and the search bar is hidden because there is nothing to search.
        QTRY_COMPARE(sheet.content(), Content::noPrompts);
        QVERIFY(sheet.findChild<QWidget*>(QStringLiteral("statusLine"))->isVisible());
        QCOMPARE(sheet.findChild<QLabel*>(QStringLiteral("statusText"))->text(),
                 PromptGalleryService::unavailableMessage());
        QVERIFY(!sheet.findChild<QWidget*>(QStringLiteral("searchBar"))->isVisible());
    }

    void libraryControlAddsUpdatesAndRemoves() {
        GalleryPrompt soap = test::galleryPrompt(QStringLiteral("SOAP"), 2);
        serveCatalog(test::catalogBytes({soap}));
        PromptGalleryView sheet(*m_gallery, *m_prompts);
        sheet.resize(600, 520);
        sheet.show();
        QTRY_COMPARE(sheet.content(), Content::list);
        // Fetches the row again after letting pending events run, since adding, updating or
        // removing a prompt changes the controls it holds.
        const auto row = [&sheet] {
            QCoreApplication::processEvents();
            return sheet.list()->rowWidget(0);
        };
        QVERIFY(row());
        button(row(), "add")->click();
        QCOMPARE(m_prompts->items().size(), 3);
        QVERIFY(row()->findChild<QLabel*>(QStringLiteral("added")));
        QVERIFY(!button(row(), "add"));

        // The library copy falls behind the gallery: Update is offered, and keeps the back end.
        PromptPreset copy = *m_prompts->presetForGalleryId(soap.galleryId);
        // The gallery offers version 2, so a library copy at version 1 is behind and must get the
        // "update" button.
        copy.galleryVersion = 1;
        // A choice made in the library, not part of the gallery entry; the update further down has
        // to raise the version and leave this alone.
        copy.providerId = QStringLiteral("bedrock-au");
        m_prompts->update(copy);
        QVERIFY(button(row(), "update"));
        QTest::mouseClick(row(), Qt::LeftButton, {}, QPoint(4, 4)); // a click beside the buttons previews
        GalleryPreview* preview = sheet.openPreview();
        QVERIFY(preview && preview->isVisible());
        QCOMPARE(preview->prompt(), soap);
        QVERIFY(button(preview, "update"));
        // Pressed in the row while the preview is open. The preview must follow the library and
        // swap its own "update" button for the "added" mark.
        button(row(), "update")->click();
        QCOMPARE(m_prompts->presetForGalleryId(soap.galleryId)->galleryVersion, 2);
        QCOMPARE(m_prompts->presetForGalleryId(soap.galleryId)->providerId, QStringLiteral("bedrock-au"));
        QCoreApplication::processEvents();
        QVERIFY(preview->findChild<QLabel*>(QStringLiteral("added")));

        // The other direction: removing from the preview must bring "add" back in the row behind
        // it as well as in the preview.
        button(preview, "remove")->click();
        QCOMPARE(m_prompts->items().size(), 2);
        QVERIFY(button(row(), "add"));
        QCoreApplication::processEvents();
        QVERIFY(button(preview, "add"));
    }

    void galleryTextIsShownAsPlainText() {
        // Text that looks like HTML. QLabel guesses the format by default and would render such
        // text as rich text, so each label showing gallery text has to be set to plain text.
        GalleryPrompt hostile = test::galleryPrompt(QStringLiteral("<b>Bold</b>"));
        hostile.description = QStringLiteral("<img src=\"http://example.com/x.png\">");
        serveCatalog(test::catalogBytes({hostile}));
        PromptGalleryView sheet(*m_gallery, *m_prompts);
        sheet.resize(600, 520);
        sheet.show();
        QTRY_COMPARE(sheet.content(), Content::list);
        QCoreApplication::processEvents();
        QWidget* row = sheet.list()->rowWidget(0);
        for (QLabel* label : row->findChildren<QLabel*>())
            QCOMPARE(label->textFormat(), Qt::PlainText);
        // The tags must appear letter for letter, neither interpreted nor stripped.
        QCOMPARE(row->findChild<QLabel*>(QStringLiteral("title"))->text(), QStringLiteral("<b>Bold</b>"));
        GalleryPreview* preview = sheet.preview(hostile);
        // Labels without text are let through whatever their format, as they have nothing to
        // render; the failing label's text is printed.
        for (QLabel* label : preview->findChildren<QLabel*>())
            QVERIFY2(label->textFormat() == Qt::PlainText || label->text().isEmpty(), qPrintable(label->text()));
    }

    void longGalleryBuildsOnlyTheVisibleRows() {
        QList<GalleryPrompt> prompts;
        for (int i = 0; i < 2000; ++i)
            prompts.append(test::galleryPrompt(QStringLiteral("Prompt %1").arg(i)));
        serveCatalog(test::catalogBytes(prompts));
        PromptGalleryView sheet(*m_gallery, *m_prompts);
        sheet.resize(600, 520);
        sheet.show();
        QTRY_COMPARE(sheet.content(), Content::list);
        // Rows are built as events are handled after the list appears, so they are counted after
        // this pass.
        QCoreApplication::processEvents();
        const qsizetype built = sheet.list()->builtRows().size();
        // A sheet 520 pixels high shows a small part of the 2000 rows. The lower bound catches an
        // empty list, the upper one a list that builds a widget for each prompt.
        QVERIFY2(built > 0 && built < 60, qPrintable(QString::number(built)));
        // At the bottom the last row, index 1999, must exist and row 0 must be gone, so rows are
        // released when they leave the view and do not pile up while scrolling.
        sheet.list()->scrollToBottom();
        QCoreApplication::processEvents();
        QVERIFY(sheet.list()->rowWidget(1999));
        QVERIFY(!sheet.list()->rowWidget(0));
    }
};

// Creates a full QApplication, which the widgets in these tests need.
QTEST_MAIN(TestPromptsWidgets)
#include "TestPromptsWidgets.moc"
