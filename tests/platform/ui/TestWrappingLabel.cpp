// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/ui/WrappingLabel.h"

#include <QTest>

#include <functional>

using namespace vantrel;

namespace {

const QString message = QStringLiteral(
    "The speech model could not be downloaded (HTTP 404). Without the download, copy the model file into the "
    "models folder and press Retry.");

} // namespace

class TestWrappingLabel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The label remembers its measures: after any change of what the height depends on, it must answer as an
    // ordinary wrapped label does, not with a height it measured before.
    void answersAsAWrappedLabelAfterEachChange_data() {
        QTest::addColumn<std::function<void(QLabel&)>>("change");
        QTest::newRow("longer text") << std::function<void(QLabel&)>(
            [](QLabel& label) { label.setText(message + u' ' + message); });
        QTest::newRow("larger font") << std::function<void(QLabel&)>([](QLabel& label) {
            QFont font = label.font();
            font.setPointSizeF(font.pointSizeF() * 1.5);
            label.setFont(font);
        });
        QTest::newRow("margin") << std::function<void(QLabel&)>([](QLabel& label) { label.setMargin(12); });
        QTest::newRow("indent") << std::function<void(QLabel&)>([](QLabel& label) { label.setIndent(40); });
        QTest::newRow("contents margins")
            << std::function<void(QLabel&)>([](QLabel& label) { label.setContentsMargins(30, 10, 30, 10); });
        QTest::newRow("wrapping off") << std::function<void(QLabel&)>([](QLabel& label) { label.setWordWrap(false); });
        QTest::newRow("rich text") << std::function<void(QLabel&)>([](QLabel& label) {
            label.setTextFormat(Qt::RichText);
            label.setText(QStringLiteral("<h1>Model</h1>") + message);
        });
    }
    void answersAsAWrappedLabelAfterEachChange() {
        QFETCH(std::function<void(QLabel&)>, change);
        WrappingLabel remembering(message);
        QLabel ordinary(message);
        ordinary.setWordWrap(true);
        const auto heights = [](const QLabel& label) {
            return QList<int>{label.heightForWidth(120), label.heightForWidth(300), label.heightForWidth(120)};
        };
        const QList<int> before = heights(ordinary);
        QCOMPARE(heights(remembering), before);
        change(remembering);
        change(ordinary);
        const QList<int> after = heights(ordinary);
        QVERIFY2(after != before, "the change leaves the height as it was: it would not show a stale measure");
        QCOMPARE(heights(remembering), after);
    }
};

QTEST_MAIN(TestWrappingLabel)
#include "TestWrappingLabel.moc"
