// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/ElidedButton.h"

#include <QAccessible>
#include <QHBoxLayout>
#include <QTest>

using namespace vantrel;

namespace {

const QString caption = QStringLiteral("Find referrals & follow-ups (one-off ~2.5 GB on-device model)");

} // namespace

class TestElidedButton : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // In a row narrower than its caption the button shrinks with the row and cuts the caption at its end; given
    // room it shows the caption whole again. Its name is the whole caption either way, its "&" no shortcut mark.
    void aNarrowRowCutsTheCaptionAtItsEnd_data() {
        QTest::addColumn<int>("rowWidth");
        QTest::addColumn<bool>("whole");
        QTest::newRow("room for all") << 900 << true;
        QTest::newRow("half the caption") << 220 << false;
        QTest::newRow("hardly any room") << 60 << false;
    }
    void aNarrowRowCutsTheCaptionAtItsEnd() {
        QFETCH(int, rowWidth);
        QFETCH(bool, whole);
        QWidget row;
        auto* layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        auto* button = new ElidedButton(&row);
        button->setFullText(caption);
        layout->addWidget(button, 0, Qt::AlignLeft);
        row.resize(rowWidth, 40);
        row.show();
        QVERIFY(QTest::qWaitForWindowExposed(&row));

        QVERIFY(button->width() <= rowWidth);
        const QString shown = button->text().replace(QStringLiteral("&&"), QStringLiteral("&"));
        if (whole) {
            QCOMPARE(shown, caption);
        } else {
            QVERIFY2(shown.endsWith(QChar(0x2026)), qPrintable(shown));
            QVERIFY(caption.startsWith(shown.chopped(1)));
        }
        QCOMPARE(QAccessible::queryAccessibleInterface(button)->text(QAccessible::Name), caption);

        row.resize(900, 40);
        QTRY_COMPARE(button->text().replace(QStringLiteral("&&"), QStringLiteral("&")), caption);
    }
};

QTEST_MAIN(TestElidedButton)
#include "TestElidedButton.moc"
