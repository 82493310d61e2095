// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "editor/ui/NativeTextEditor.h"
#include "evidence/ui/ContextCartPanel.h"
#include "session/SessionStore.h"
#include "workspace/ui/ConfirmationBox.h"
#include "workspace/ui/NotePanel.h"
#include "workspace/ui/WorkbenchToolbar.h"
#include "workspace/ui/WorkspaceView.h"

#include <QAccessible>
#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include <memory>

using namespace vantrel;

namespace {

QString accessibleName(QWidget* widget) {
    QAccessibleInterface* node = QAccessible::queryAccessibleInterface(widget);
    return node ? node->text(QAccessible::Name).trimmed() : QString();
}

QString describe(const QWidget* widget) {
    return widget ? QStringLiteral("%1 '%2'").arg(QString::fromLatin1(widget->metaObject()->className()),
                                                  widget->objectName())
                  : QStringLiteral("nothing");
}

} // namespace

/// Where the keyboard is as the clinician works without a mouse: in the field a panel opens for, back at the
/// control that opened a question once it closes, on named stops only, and on the note's context menu.
class TestKeyboardFocus : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    std::unique_ptr<Settings> m_settings;
    std::unique_ptr<SessionStore> m_session;

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }
    void init() {
        m_settings = std::make_unique<Settings>(m_dir.filePath(QStringLiteral("s.conf")));
        m_session = std::make_unique<SessionStore>(*m_settings);
    }
    void cleanup() {
        QApplication::closeAllWindows();
        m_session.reset();
        m_settings.reset();
    }

    // The cart opens ready for a paste, and after Add, which turns itself off with the draft cleared, the
    // keyboard stays in the draft for the next snippet rather than jumping to Close.
    void theCartKeepsTheKeyboardInItsDraft() {
        WorkspaceView view(*m_session, *m_settings, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        view.toolbar()->button(WorkbenchToolbar::Action::contextCart)->click();
        ContextCartPanel* panel = view.contextCart();
        QVERIFY(panel);
        QTRY_COMPARE(QApplication::focusWidget(), panel->draftEditor());

        QTest::keyClicks(panel->draftEditor(), QStringLiteral("Potassium 4.1, creatinine 88."));
        QTRY_VERIFY(panel->addButton()->isEnabled());
        panel->addButton()->setFocus();
        QTest::keyClick(panel->addButton(), Qt::Key_Space);
        QCOMPARE(m_session->contextCart().size(), 1);
        QVERIFY(!panel->addButton()->isEnabled());
        QCOMPARE(describe(QApplication::focusWidget()), describe(panel->draftEditor()));
    }

    // Tab through a question stops only at controls a screen reader can name: no blank panel between its
    // buttons.
    void aQuestionHasOnlyNamedTabStops() {
        QWidget window;
        window.show();
        QMessageBox* box = ConfirmationBox::open(
            {QStringLiteral("Discard the recovered session? Its text will be lost."), QStringLiteral("Discard"), true},
            {}, &window);
        QVERIFY(QTest::qWaitForWindowActive(box));
        QList<QWidget*> stops;
        for (QWidget* at = QApplication::focusWidget(); at && !stops.contains(at); at = QApplication::focusWidget()) {
            stops.append(at);
            QTest::keyClick(at, Qt::Key_Tab);
        }
        QVERIFY(stops.size() >= 2); // Discard and Cancel at least
        for (QWidget* stop : std::as_const(stops))
            QVERIFY2(!accessibleName(stop).isEmpty(), qPrintable(describe(stop) + QStringLiteral(" has no name")));
        box->reject();
    }

    // Once a question closes, the keyboard is back at the control that asked it, or in the note where that
    // control was turned off by the answer (Clear, with nothing left to clear).
    void aClosedQuestionGivesTheKeyboardBack_data() {
        QTest::addColumn<bool>("proceed");
        QTest::addColumn<bool>("openerDisabledByTheAnswer");
        QTest::newRow("cancelled") << false << false;
        QTest::newRow("answered, the button still on") << true << false;
        QTest::newRow("answered, the button turned off") << true << true;
    }
    void aClosedQuestionGivesTheKeyboardBack() {
        QFETCH(bool, proceed);
        QFETCH(bool, openerDisabledByTheAnswer);
        QWidget window;
        auto* column = new QVBoxLayout(&window);
        auto* note = new QPlainTextEdit(&window);
        auto* clear = new QPushButton(QStringLiteral("Clear"), &window);
        column->addWidget(note);
        column->addWidget(clear);
        window.show();
        QVERIFY(QTest::qWaitForWindowActive(&window));
        clear->setFocus();
        QMessageBox* box = ConfirmationBox::open(
            {QStringLiteral("Clear the session?"), QStringLiteral("Clear"), true},
            [clear, openerDisabledByTheAnswer] { clear->setEnabled(!openerDisabledByTheAnswer); }, &window, note);
        box->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(box));
        QTRY_VERIFY(QApplication::focusWidget() && QApplication::focusWidget()->window() == box);
        if (proceed) {
            for (QAbstractButton* button : box->buttons())
                if (box->buttonRole(button) == QMessageBox::DestructiveRole)
                    button->click();
        } else
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
        QWidget* expected = openerDisabledByTheAnswer ? static_cast<QWidget*>(note) : clear;
        QTRY_COMPARE(describe(QApplication::focusWidget()), describe(expected));
        QCOMPARE(QApplication::activeWindow(), &window);
    }

    // Shift+F10 opens the note's context menu, as the Menu key does.
    void shiftF10OpensTheNotesMenu() {
        WorkspaceView view(*m_session, *m_settings, {});
        view.show();
        QVERIFY(QTest::qWaitForWindowActive(&view));
        QWidget* editor = view.notePanel()->currentEditor();
        editor->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), editor);
        QTest::keyClick(editor, Qt::Key_F10, Qt::ShiftModifier);
        QTRY_VERIFY(qobject_cast<QMenu*>(QApplication::activePopupWidget()));
        QApplication::activePopupWidget()->close();
    }
};

QTEST_MAIN(TestKeyboardFocus)
#include "TestKeyboardFocus.moc"
