// SPDX-License-Identifier: GPL-3.0-or-later
#include "actions/ActionStore.h"
#include "actions/ui/ActionsSettingsTab.h"
#include "commands/ui/NoteCommandTerminal.h"
#include "commands/ui/ReplacementEditor.h"
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "session/SessionStore.h"

#include <QApplication>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>

#include <memory>

using namespace vantrel;

namespace {

// Checks, for five text fields, whether Tab, Shift+Tab, Ctrl+Tab and Ctrl+Shift+Tab type a
// character or move the focus. The data function crosses fields with keys and works out the
// expected outcome for each pair. For each row, build creates the real widget in a window, and the
// test focuses the field, presses the key and looks at both the text and the focused widget. Where
// the key should leave the field, a second press the other way must end at a different neighbour.
enum class Field { note, command, sourceTerms, actionDetection, actionGeneration };
/// What a key does in a field.
enum class Outcome { typesTab, leaves };

/// The field on show in a window of its own, with something to move the focus to on either side.
struct Host {
    // Owns the field through its widget tree, so `field` is valid only as long as this window is.
    std::unique_ptr<QWidget> window;
    QPlainTextEdit* field = nullptr;
};

// For widgets that are not windows themselves. The layout belongs to the window, so adding
// `content` makes the window its owner. The buttons before and after it give the focus a different
// place to go in each direction.
Host framed(QWidget* content, QPlainTextEdit* field) {
    Host host{std::make_unique<QWidget>(), field};
    auto* column = new QVBoxLayout(host.window.get());
    column->addWidget(new QPushButton(QStringLiteral("Before"), host.window.get()));
    column->addWidget(content);
    column->addWidget(new QPushButton(QStringLiteral("After"), host.window.get()));
    return host;
}

} // namespace

// Lets the test data table hold these enums; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(Field)
Q_DECLARE_METATYPE(Outcome)

/// Which text fields take Tab as a character and which hand the focus on: long texts type it and are left with
/// Ctrl+Tab; short ones are left with Tab as well, and never hold a typed tab.
class TestTabKeys : public QObject {
    Q_OBJECT

    QTemporaryDir m_folder;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;
    std::unique_ptr<ActionStore> m_actions;

    // The note editor and the command terminal are framed, while the dialog and the settings tab
    // serve as windows themselves and bring their own neighbours for the focus.
    Host build(Field field) {
        switch (field) {
        case Field::note: {
            auto* editor = new NativeTextEditor;
            return framed(editor, editor);
        }
        case Field::command: {
            auto* terminal = new NoteCommandTerminal(*m_session, {});
            return framed(terminal, terminal->field());
        }
        case Field::sourceTerms: {
            auto dialog = std::make_unique<ReplacementEditor>(ReplacementEditor::Purpose::add,
                                                              TextReplacement::created(QDateTime::currentDateTimeUtc()),
                                                              ReplacementEditor::SaveHandler{});
            // Looked up before the dialog is moved into the result, because the pointer is empty
            // after that. A name that is not found gives null, which the test's check of
            // host.field reports.
            auto* terms = dialog->findChild<QPlainTextEdit*>(QStringLiteral("sourceTerms"));
            return {std::move(dialog), terms};
        }
        case Field::actionDetection:
        case Field::actionGeneration: {
            auto tab = std::make_unique<ActionsSettingsTab>(*m_actions);
            // One tab holds both prompts, so the two cases differ only in which editor is tested.
            QPlainTextEdit* prompt = field == Field::actionDetection ? tab->detectionEditor() : tab->generationEditor();
            return {std::move(tab), prompt};
        }
        }
        return {};
    }

private Q_SLOTS:
    void init() {
        m_settings = std::make_unique<Settings>(m_folder.filePath(QStringLiteral("settings.conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
        m_actions = std::make_unique<ActionStore>(*m_settings);
    }

    // Takes the stores down before the settings they were built on. The widgets are gone by then,
    // since the test's Host is a local variable.
    void cleanup() {
        m_actions.reset();
        m_session.reset();
        m_settings.reset();
    }

    // Five fields by four keys make 20 rows, named like "note, Ctrl+Tab".
    void tabTypesOrLeaves_data() {
        QTest::addColumn<Field>("field");
        QTest::addColumn<Qt::Key>("key");
        QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
        QTest::addColumn<Outcome>("outcome");

        const struct {
            const char* name;
            Field field;
            bool longText;
        } fields[] = {{"note", Field::note, true},
                      {"command", Field::command, false},
                      {"source terms", Field::sourceTerms, false},
                      // A model's prompt needs no tab character.
                      {"action detection prompt", Field::actionDetection, false},
                      {"action generation prompt", Field::actionGeneration, false}};
        // Qt reports Shift+Tab as Key_Backtab with Shift held, not as Key_Tab. `plain` means
        // without Ctrl.
        const struct {
            const char* name;
            Qt::Key key;
            Qt::KeyboardModifiers modifiers;
            bool plain;
        } keys[] = {{"Tab", Qt::Key_Tab, Qt::NoModifier, true},
                    {"Shift+Tab", Qt::Key_Backtab, Qt::ShiftModifier, true},
                    {"Ctrl+Tab", Qt::Key_Tab, Qt::ControlModifier, false},
                    {"Ctrl+Shift+Tab", Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier, false}};
        for (const auto& field : fields) {
            for (const auto& key : keys) {
                // A long text keeps plain Tab; Shift+Tab leaves it backwards, as in the toolkit's text widgets.
                const bool types = field.longText && key.plain && key.key == Qt::Key_Tab;
                // Only the row "note, Tab" expects a typed tab; the other 19 expect the focus to
                // leave.
                const Outcome outcome = types ? Outcome::typesTab : Outcome::leaves;
                QTest::addRow("%s, %s", field.name, key.name) << field.field << key.key << key.modifiers << outcome;
            }
        }
    }

    void tabTypesOrLeaves() {
        QFETCH(Field, field);
        QFETCH(Qt::Key, key);
        QFETCH(Qt::KeyboardModifiers, modifiers);
        QFETCH(Outcome, outcome);

        Host host = build(field);
        QVERIFY(host.field);
        host.window->show();
        QApplication::setActiveWindow(host.window.get());
        // A widget gets keyboard focus only in the active window, so the key must not be pressed
        // before this.
        QVERIFY(QTest::qWaitForWindowActive(host.window.get()));
        host.field->setPlainText(QStringLiteral("abc"));
        // With the cursor at the end, a typed tab gives exactly "abc\t".
        host.field->moveCursor(QTextCursor::End);
        host.field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), host.field);

        // Takes the focus back first, so that the second press also starts from the field and not
        // from where the first one led.
        const auto pressedInField = [&](Qt::Key pressed, Qt::KeyboardModifiers held) {
            host.field->setFocus();
            QTest::keyClick(host.field, pressed, held);
            return QApplication::focusWidget();
        };
        QWidget* reached = pressedInField(key, modifiers);
        // Checked for every row, so a key that moves the focus but also leaves a tab behind fails
        // too.
        QCOMPARE(host.field->toPlainText(),
                 outcome == Outcome::typesTab ? QStringLiteral("abc\t") : QStringLiteral("abc"));
        // A key that types has no direction to check.
        if (outcome != Outcome::leaves) {
            QCOMPARE(reached, host.field);
            return;
        }
        // Null means that no widget has the focus, which is not a proper way to leave either.
        QVERIFY2(reached && reached != host.field, "the focus stayed in the field");
        // And in its direction: Ctrl+Tab the other way reaches the field's other neighbour.
        QWidget* otherWay = key == Qt::Key_Backtab
                                ? pressedInField(Qt::Key_Tab, Qt::ControlModifier)
                                : pressedInField(Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY(otherWay != host.field);
        // If both directions ended at the same widget, one of them would be going the wrong way.
        QVERIFY(otherWay != reached);
    }
};

QTEST_MAIN(TestTabKeys)
#include "TestTabKeys.moc"
