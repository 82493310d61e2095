// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Result.h"

#include <QTest>

using namespace vantrel;

class TestResult : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A check prints the error whatever the outcome (QVERIFY2(r.ok(), qPrintable(r.error().detail))): on success
    // that must read an empty error, not a missing one.
    void aSuccessReadsAsAnEmptyError() {
        const Result<void> done;
        QVERIFY2(done.ok(), qPrintable(done.error().detail));
        QVERIFY(done.error().message.isEmpty() && done.error().detail.isEmpty());
        QVERIFY(!done.error().isCancellation());

        const Result<QString> value(QStringLiteral("text"));
        QVERIFY2(value.ok(), qPrintable(value.error().message));
        QVERIFY(value.error().message.isEmpty() && value.error().detail.isEmpty());
        QCOMPARE(value.value(), QStringLiteral("text"));
    }

    void aFailureKeepsItsError() {
        const Error failure = Error::failure(QStringLiteral("Not saved."), QStringLiteral("ENOSPC"));
        const Result<void> failed(failure);
        QVERIFY(!failed.ok());
        QCOMPARE(failed.error(), failure);
        const Result<int> cancelled(Error::cancelled());
        QVERIFY(!cancelled.ok());
        QVERIFY(cancelled.error().isCancellation());
    }
};

QTEST_GUILESS_MAIN(TestResult)
#include "TestResult.moc"
