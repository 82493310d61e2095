// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Log.h"
#include "core/Settings.h"
#include "platform/ui/ApplicationLook.h"
#include "session/SessionStore.h"
#include "support/DeliveredEvents.h"
#include "support/DesktopPalette.h"
#include "support/TextContrast.h"
#include "workspace/ui/WorkbenchToolbar.h"
#include "workspace/ui/WorkspaceView.h"

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace vantrel;

namespace {

/// How much of the band `inset` pixels wide along `area`'s straight edges (its rounded corners left out) changed
/// between `before` and `after` with at least 3:1 contrast, WCAG's figure for a focus indicator.
double ringShare(const QImage& before, const QImage& after, const QRect& area, int inset) {
    const int corner = 12;
    const QRect inner = area.adjusted(inset, inset, -inset, -inset);
    int band = 0;
    int ring = 0;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
            const bool nearCorner = (x - area.left() < corner || area.right() - x < corner) &&
                                    (y - area.top() < corner || area.bottom() - y < corner);
            if (inner.contains(x, y) || nearCorner)
                continue;
            ++band;
            ring += test::contrastRatio(before.pixelColor(x, y), after.pixelColor(x, y)) >= 3.0;
        }
    return band ? double(ring) / band : 0;
}

} // namespace

/**
 * A toolbar button that has keyboard focus shows it: a ring around the button, in at least 3:1 contrast with
 * what it covers, under a light and a dark desktop palette. Without focus the ring is gone.
 */
class TestToolbarFocusRing : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void focusedButtonShowsARing_data() {
        QTest::addColumn<bool>("dark");
        QTest::newRow("light desktop") << false;
        QTest::newRow("dark desktop") << true;
    }
    void focusedButtonShowsARing() {
        QFETCH(bool, dark);
        QApplication::setPalette(dark ? test::darkDesktopPalette() : QApplication::style()->standardPalette());
        applyApplicationLook();
        Settings settings(m_dir.filePath(QStringLiteral("focus-%1.conf").arg(dark)));
        SessionStore session(settings);
        WorkspaceView::Commands commands;
        commands.startRecording = [](WorkspaceView::Done done) { done(); };
        commands.importAudio = [](const QString&) {};
        commands.startEnhance = [] {};
        WorkspaceView view(session, settings, commands);
        view.resize(1100, 760);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        session.setModelPrepState(ModelPrepState::ready());
        session.setTranscriptText(QStringLiteral("Seen today."));
        QVERIFY(test::processEventsUntilQuiet());

        int checked = 0;
        for (QToolButton* button : view.toolbar()->findChildren<QToolButton*>()) {
            if (!button->isVisible() || !button->isEnabled())
                continue;
            const QRect area(button->mapTo(&view, QPoint()), button->size());
            view.setFocus(Qt::OtherFocusReason);
            const QImage resting = view.grab(area).toImage();
            button->setFocus(Qt::TabFocusReason);
            QVERIFY(button->hasFocus());
            const QImage focused = view.grab(area).toImage();
            const double share = ringShare(resting, focused, QRect(QPoint(), area.size()), 2);
            QVERIFY2(
                share >= 0.8,
                qPrintable(
                    QStringLiteral("%1: %2 of its edge marks focus").arg(button->objectName()).arg(share, 0, 'f', 2)));
            ++checked;
        }
        QVERIFY(checked >= 3); // Record, Import and Copy at least
    }
};

QTEST_MAIN(TestToolbarFocusRing)
#include "TestToolbarFocusRing.moc"
