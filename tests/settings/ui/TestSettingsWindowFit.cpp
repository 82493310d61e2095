// SPDX-License-Identifier: GPL-3.0-or-later
#include "SettingsWindowFixture.h"
#include "settings/ui/SettingsWindow.h"

#include "core/Log.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAbstractSlider>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextEdit>

#include <algorithm>

using namespace vantrel;

namespace {

// The test screen is 720 × 480 (screen-720x480.json). A desktop panel takes a strip of it and the window manager
// puts a title bar and borders around the window: what is left is the most the window can have.
constexpr int desktopPanel = 32;
constexpr QSize windowFrame(8, 40);

bool isControl(const QWidget* widget) {
    if (qobject_cast<const QScrollBar*>(widget))
        return false;
    if (const auto* label = qobject_cast<const QLabel*>(widget))
        return !label->text().isEmpty();
    return qobject_cast<const QAbstractButton*>(widget) || qobject_cast<const QLineEdit*>(widget) ||
           qobject_cast<const QComboBox*>(widget) || qobject_cast<const QAbstractSpinBox*>(widget) ||
           qobject_cast<const QAbstractSlider*>(widget) || qobject_cast<const QAbstractItemView*>(widget) ||
           qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

/// The controls the user sees on `page`, without the parts of other controls (a combo box's line edit).
QList<QWidget*> visibleControls(QWidget* page) {
    QList<QWidget*> controls;
    for (QWidget* widget : page->findChildren<QWidget*>()) {
        if (!widget->isVisibleTo(page) || !isControl(widget))
            continue;
        bool part = false;
        for (QWidget* up = widget->parentWidget(); up != page && !part; up = up->parentWidget())
            part = isControl(up);
        if (!part)
            controls.append(widget);
    }
    return controls;
}

QString describe(const QWidget* control) {
    QString text;
    if (const auto* label = qobject_cast<const QLabel*>(control))
        text = label->text();
    else if (const auto* button = qobject_cast<const QAbstractButton*>(control))
        text = button->text();
    return QStringLiteral("%1 \"%2\" (%3)")
        .arg(QString::fromLatin1(control->metaObject()->className()), text.left(40), control->objectName());
}

/// Why `control` cannot be reached whole: an enclosing widget cuts it off along a direction it does not scroll
/// (a scroll area's content may run past its viewport along a scrolling direction). Empty when it can.
QString cutOff(QWidget* control, QWidget* window) {
    QRect shown = control->rect(); // what must be on show, in the coordinates of `at`
    for (QWidget *at = control, *up = control->parentWidget(); at != window; at = up, up = up->parentWidget()) {
        shown.translate(at->pos());
        if (auto* scroller = qobject_cast<QAbstractScrollArea*>(up->parentWidget());
            scroller && scroller->viewport() == up) {
            // Scrolling brings each part into the viewport: beyond it, only the viewport's own extent counts.
            if (scroller->horizontalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                shown = QRect(0, shown.top(), up->width(), shown.height());
            if (scroller->verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
                shown = QRect(shown.left(), 0, shown.width(), up->height());
        }
        if (!up->rect().contains(shown))
            return QStringLiteral("cut off by %1 %2")
                .arg(QString::fromLatin1(up->metaObject()->className()), up->objectName());
    }
    return {};
}

/// Why `control` is squeezed below the size it needs to show itself (its minimum size hint, or the height its
/// width needs). Empty when it is not.
QString squeezed(const QWidget* control) {
    const QSize hint = control->minimumSizeHint();
    const QSizePolicy policy = control->sizePolicy();
    int needWidth = control->minimumWidth() > 0 ? control->minimumWidth() : hint.width();
    int needHeight = control->minimumHeight() > 0 ? control->minimumHeight() : hint.height();
    if (policy.horizontalPolicy() == QSizePolicy::Ignored)
        needWidth = 0;
    if (control->hasHeightForWidth())
        needHeight = control->heightForWidth(control->width());
    else if (policy.verticalPolicy() == QSizePolicy::Ignored)
        needHeight = 0;
    needWidth = std::min(needWidth, control->maximumWidth());
    needHeight = std::min(needHeight, control->maximumHeight());
    if (control->width() >= needWidth && control->height() >= needHeight)
        return {};
    return QStringLiteral("squeezed to %1×%2, needs %3×%4")
        .arg(control->width())
        .arg(control->height())
        .arg(needWidth)
        .arg(needHeight);
}

} // namespace

/**
 * The settings window on a small screen: it fits what a 720 × 480 screen leaves for a window, and at that
 * size and at its minimum every tab shows each of its controls whole (scrolling where the tab scrolls),
 * none squeezed and none lying over another.
 */
class TestSettingsWindowFit : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void initTestCase() {
        log::setPrintSinkForTesting([](const QString&) {});
    }

    void everyTabFitsASmallScreen_data() {
        QTest::addColumn<bool>("atMinimum");
        QTest::newRow("fitted to the screen") << false;
        QTest::newRow("minimum") << true;
    }
    void everyTabFitsASmallScreen() {
        QFETCH(bool, atMinimum);
        test::SettingsWindowFixture fixture(m_dir.filePath(QString::fromLatin1(QTest::currentDataTag())));
        SettingsWindow window(fixture.dependencies(
            QStringLiteral("com.vantrel.test.fit"), {QStringLiteral("FakeMic")},
            SystemLanguageModel::Availability{SystemLanguageModel::UnavailableReason::notDownloaded}));
        QCOMPARE(window.screen()->availableGeometry().size(), QSize(720, 480));
        const QSize room = window.screen()->availableGeometry().size() - QSize(0, desktopPanel) - windowFrame;
        const QSize size = atMinimum ? window.minimumSize() : room;
        window.resize(size);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QCOMPARE(window.size(), size); // a larger minimum would have kept the window from shrinking to the room
        QVERIFY(window.width() <= room.width() && window.height() <= room.height());

        for (int index = 0; index < window.tabs()->count(); ++index) {
            window.tabs()->setCurrentIndex(index);
            QWidget* page = window.tabs()->currentWidget();
            QCoreApplication::processEvents();
            const QString tab = window.tabs()->tabText(index);
            const QList<QWidget*> controls = visibleControls(page);
            QVERIFY2(!controls.isEmpty(), qPrintable(tab));
            for (QWidget* control : controls) {
                const QString where = tab + QStringLiteral(": ") + describe(control) + QStringLiteral(" is ");
                const QString cut = cutOff(control, &window);
                QVERIFY2(cut.isEmpty(), qPrintable(where + cut));
                const QString squeeze = squeezed(control);
                QVERIFY2(squeeze.isEmpty(), qPrintable(where + squeeze));
                for (QWidget* other : controls) {
                    if (other != control && other->parentWidget() == control->parentWidget())
                        QVERIFY2(!other->geometry().intersects(control->geometry()),
                                 qPrintable(where + QStringLiteral("under ") + describe(other)));
                }
            }
        }
    }
};

QTEST_MAIN(TestSettingsWindowFit)
#include "TestSettingsWindowFit.moc"
