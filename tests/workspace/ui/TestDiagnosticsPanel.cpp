// SPDX-License-Identifier: GPL-3.0-or-later
#include "workspace/ui/DiagnosticsPanel.h"

#include <QLabel>
#include <QTest>

#include <algorithm>

using namespace vantrel;

namespace {

DiagnosticsReport reportWithModelLoad(double seconds) {
    DiagnosticsReport::Inputs inputs;
    inputs.modelLoadSeconds = seconds;
    return DiagnosticsReport(inputs);
}

/// The texts of the card's row labels, built whether shown or not; the summary left out.
QStringList rowTexts(const DiagnosticsPanel& panel) {
    QStringList texts;
    for (const QLabel* label : panel.findChildren<QLabel*>())
        if (label != panel.summary())
            texts.append(label->text());
    return texts;
}

} // namespace

class TestDiagnosticsPanel : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The closed card builds no rows for the reports it is given; opened, it shows the last of them.
    void theOpenedCardShowsTheLastReport() {
        DiagnosticsPanel panel;
        panel.show();
        panel.setReport(reportWithModelLoad(1.5));
        panel.setReport(reportWithModelLoad(2.25));
        QVERIFY(rowTexts(panel).isEmpty());

        panel.setExpanded(true);
        QVERIFY(rowTexts(panel).contains(QStringLiteral("2.25 s")));
        QVERIFY(!rowTexts(panel).contains(QStringLiteral("1.50 s")));
        panel.setReport(reportWithModelLoad(3.0)); // while open, at once
        QVERIFY(rowTexts(panel).contains(QStringLiteral("3.00 s")));

        panel.setExpanded(false);
        panel.setReport(reportWithModelLoad(4.0));
        panel.setExpanded(true);
        QVERIFY(rowTexts(panel).contains(QStringLiteral("4.00 s")));
        QVERIFY(!rowTexts(panel).contains(QStringLiteral("3.00 s")));
    }

    // A figure the focus can land on (it is selectable) says which figure it is; a missing one says so in words.
    void eachSelectableFigureIsNamedByItsRow() {
        DiagnosticsPanel panel;
        panel.show();
        DiagnosticsReport::Inputs inputs;
        inputs.modelLoadSeconds = 2.25;
        inputs.machine.osVersion.reset();
        panel.setReport(DiagnosticsReport(inputs));
        panel.setExpanded(true);
        QStringList names;
        for (const QLabel* label : panel.findChildren<QLabel*>()) {
            if (label->focusPolicy() == Qt::NoFocus)
                continue;
            QVERIFY2(!label->accessibleName().isEmpty(), qPrintable(label->text()));
            QVERIFY2(label->accessibleName().contains(label->text()) ||
                         label->text() == DiagnosticsReport::missingValue(),
                     qPrintable(label->accessibleName()));
            names.append(label->accessibleName());
        }
        QVERIFY(names.contains(QStringLiteral("OS: none")));
        QVERIFY(std::any_of(names.cbegin(), names.cend(),
                            [](const QString& name) { return name.endsWith(QStringLiteral(": 2.25 s")); }));
    }
};

QTEST_MAIN(TestDiagnosticsPanel)
#include "TestDiagnosticsPanel.moc"
