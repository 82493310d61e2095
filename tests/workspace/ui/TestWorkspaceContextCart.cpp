// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "evidence/ContextCart.h"
#include "evidence/ui/ContextCartPanel.h"
#include "evidence/ui/SnippetRow.h"
#include "platform/ui/FloatingPlacement.h"
#include "session/SessionStore.h"
#include "support/DeliveredEvents.h"
#include "support/TestEnvironment.h"
#include "workspace/ui/WorkbenchToolbar.h"
#include "workspace/ui/WorkspaceView.h"

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;
using Action = WorkbenchToolbar::Action;

namespace {

/// Whether all of `widget` shows in the scrolled view `scroll`.
bool wholeInView(const QWidget* widget, const QScrollArea* scroll) {
    // Mapping into the viewport takes the current scroll offset into account, so the answer
    // changes as the view scrolls. The containment test needs the full rectangle: a widget with
    // one row of pixels cut off fails.
    const QRect at(widget->mapTo(scroll->viewport(), QPoint()), widget->size());
    return scroll->viewport()->rect().contains(at);
}

} // namespace

class TestWorkspaceContextCart : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Declared after m_dir because its initializer reads the directory's path; members are also
    // destroyed in reverse, so the settings go before their directory.
    Settings m_settings{m_dir.filePath(QStringLiteral("s.conf"))};
    std::unique_ptr<SessionStore> m_session;
    QStringList m_imported;
    // Completion of the latest import; stays empty until a view calls the import command.
    std::function<void(const std::optional<QString>&)> m_importDone;

    // With withPdf false, importPdf stays an empty function, which is how the view learns that
    // there is no import to offer.
    WorkspaceView::Commands commands(bool withPdf) {
        WorkspaceView::Commands c;
        c.hasSpeechProvider = [] { return false; };
        if (withPdf)
            c.importPdf = [this](const QString& path, std::function<void(const std::optional<QString>&)> done) {
                m_imported.append(path);
                // Kept rather than called, so the import stays pending until the test invokes it
                // with a notice.
                m_importDone = std::move(done);
            };
        return c;
    }

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }
    void init() {
        // A new store for each test keeps one test's snippets out of the next; m_settings is
        // shared by them all.
        m_session = std::make_unique<SessionStore>(m_settings);
        m_imported.clear();
        // A callback left from an earlier test belongs to a view that no longer exists.
        m_importDone = {};
    }

    void cartButtonOpensAFreshPanelEachTime() {
        WorkspaceView view(*m_session, m_settings, commands(true));
        view.show();
        QToolButton* cart = view.toolbar()->button(Action::contextCart);
        QVERIFY(cart->isVisible());
        cart->click();
        // QPointer turns null when the panel is destroyed, which tells a deleted panel from one
        // merely hidden.
        QPointer<ContextCartPanel> panel = view.contextCart();
        QVERIFY(panel);
        QVERIFY(panel->isVisible());
        QVERIFY(panel->pdfButton()->isVisibleTo(panel));
        panel->draftEditor()->setPlainText(QStringLiteral("draft that goes with the panel"));
        panel->closeButton()->click();
        QTRY_VERIFY(!panel);
        QVERIFY(!view.contextCart());

        cart->click();
        QVERIFY(view.contextCart());
        // An empty draft shows that this is a new panel, not the closed one shown again.
        QVERIFY(view.contextCart()->draftEditor()->toPlainText().isEmpty());
    }

    void importReopensTheCartWithItsNoticeUntilDismissed() {
        WorkspaceView view(*m_session, m_settings, commands(true));
        view.show();
        view.showContextCart();
        view.importPdf(QStringLiteral("/tmp/referral.pdf"));
        QCOMPARE(m_imported, QStringList{QStringLiteral("/tmp/referral.pdf")});
        m_importDone(QStringLiteral("Added referral.pdf (OCR'd 2 scanned pages)."));
        QVERIFY(view.contextCart());
        // isHidden reads the banner's own flag, so the result does not depend on whether its
        // window is on screen.
        QVERIFY(!view.contextCart()->noticeBanner()->isHidden());
        QCOMPARE(view.contextCart()->noticeText()->text(),
                 QStringLiteral("Added referral.pdf (OCR'd 2 scanned pages)."));

        view.contextCart()->noticeDismissButton()->click();
        QPointer<ContextCartPanel> panel = view.contextCart();
        // The old panel must be gone before the cart is shown again; otherwise the last check
        // could pass on the same panel, whose banner was just dismissed.
        panel->window()->close();
        QTRY_VERIFY(!panel);
        view.showContextCart();
        QVERIFY(view.contextCart()->noticeBanner()->isHidden());
    }

    void withoutAnImportCommandTheCartOffersNoPdf() {
        WorkspaceView view(*m_session, m_settings, commands(false));
        view.show();
        view.showContextCart();
        QVERIFY(!view.contextCart()->pdfButton()->isVisibleTo(view.contextCart()));
    }

    void aFullCartEndsAtTheScreensEdgeAndScrolls() {
        // Fills the cart through the session that the view also uses, so the panel opens with
        // these rows already in it.
        ContextCart cart(*m_session);
        for (int snippet = 1; snippet <= ContextCart::cartSnippetLimit; ++snippet)
            cart.addSnippet(QStringLiteral("Referral %1\nBP 140/90\nmetformin 500 mg bd\nHbA1c 58").arg(snippet));
        WorkspaceView view(*m_session, m_settings, commands(true));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showContextCart();
        ContextCartPanel* panel = view.contextCart();
        QCOMPARE(panel->rows().size(), ContextCart::cartSnippetLimit);

        const QRect screen = view.screen()->availableGeometry();
        QVERIFY2(panel->window()->geometry().bottom() <= screen.bottom(), "the panel runs off the screen");
        auto* scroll = panel->window()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // A maximum above zero means the content is taller than the viewport. The range is set
        // during layout, hence the retry.
        QTRY_VERIFY(scroll->verticalScrollBar()->maximum() > 0);
        scroll->ensureWidgetVisible(panel->addButton());
        QVERIFY2(wholeInView(panel->addButton(), scroll), "the Add to cart button cannot be reached");
    }

    // Right after an add the cart is fitted to its new content: nothing of it is cut off while the screen has room.
    void anAddedSnippetLeavesTheCartWhole() {
        WorkspaceView view(*m_session, m_settings, commands(true));
        view.move(view.screen()->availableGeometry().topLeft()); // room below the cart's button for all of it
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.showContextCart();
        ContextCartPanel* panel = view.contextCart();
        QVERIFY(QTest::qWaitForWindowExposed(panel));
        panel->draftEditor()->setPlainText(QStringLiteral("Referral from the cardiology clinic.\nBP 140/90."));
        QTRY_VERIFY(panel->canAddDraft());
        panel->addButton()->click();
        QCOMPARE(panel->rows().size(), 1);
        QVERIFY(test::processEventsUntilQuiet()); // the new row shows at the next turn, then the layouts settle

        auto* scroll = panel->window()->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // Zero means everything fits without scrolling.
        QCOMPARE(scroll->verticalScrollBar()->maximum(), 0);
        QVERIFY2(wholeInView(panel->pdfButton(), scroll), "\"Add a PDF file\" is cut");
        QVERIFY2(wholeInView(panel->addButton(), scroll), "\"Add to cart\" is hidden");
        QVERIFY2(wholeInView(panel->rows().first(), scroll), "the added snippet is cut");
    }

    // A window moved down until the cart's button is at the screen's bottom edge: the cart still opens on the
    // screen, with room for a few lines, and scrolls.
    void theCartAtTheScreensBottomEdgeKeepsRoomForAFewLines() {
        WorkspaceView view(*m_session, m_settings, commands(true));
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QToolButton* button = view.toolbar()->button(Action::contextCart);
        const QRect screen = view.screen()->availableGeometry();
        const int buttonBottom = button->mapToGlobal(QPoint(0, button->height())).y();
        // Shifts the window by the gap between the button and the screen's edge. With
        // screen.bottom() at 799, the window at y 0 and buttonBottom at 60, it moves to 740, which
        // puts buttonBottom at 800, one past the last visible row.
        view.move(view.x(), view.y() + screen.bottom() + 1 - buttonBottom);
        // The window system may apply the move later, and the cart must not open before the button
        // is in place.
        QTRY_COMPARE(button->mapToGlobal(QPoint(0, button->height())).y(), screen.bottom() + 1);

        view.showContextCart();
        QWidget* cart = view.contextCart()->window();
        QVERIFY(QTest::qWaitForWindowExposed(cart));
        QVERIFY(test::processEventsUntilQuiet());
        QVERIFY2(cart->height() >= FloatingPlacement::minimumRoom, qPrintable(QString::number(cart->height())));
        QVERIFY2(screen.contains(cart->geometry()), "the cart runs off the screen");
        auto* scroll = cart->findChild<QScrollArea*>();
        QVERIFY(scroll);
        // A window of sufficient height could still leave the scroll area none, so its own height
        // is checked too.
        QVERIFY(scroll->height() > 0);
        QVERIFY(scroll->verticalScrollBar()->maximum() > 0);
    }
};

// Supplies main with a QApplication, which the widgets need. The moc include follows because the
// Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestWorkspaceContextCart)
#include "TestWorkspaceContextCart.moc"
