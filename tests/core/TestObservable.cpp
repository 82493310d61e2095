// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Observable.h"
#include "support/TestEnvironment.h"

#include <QSignalSpy>
#include <QTest>

using namespace vantrel;

namespace {

// Checks that setField of ObservableObject acts on a real change and not on an equal value.
// SampleStore passes it a field, the new value and a signal; when the values differ, the field's
// signal, the general changed signal and the didChange hook each come once. Record's defaulted
// equality is what decides whether two lists differ.
struct Record {
    QString title;
    std::optional<double> fraction;
    bool operator==(const Record&) const = default;
};

class SampleStore : public ObservableObject {
    Q_OBJECT

public:
    void setRecords(QList<Record> records) { setField(m_records, std::move(records), &SampleStore::recordsChanged); }
    int saves = 0;

Q_SIGNALS:
    void recordsChanged();

protected:
    // Counts the calls in place of a real save.
    void didChange() override { ++saves; }

private:
    QList<Record> m_records;
};

} // namespace

class TestObservable : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void notifiesAndSavesOnlyOnRealChange() {
        SampleStore store;
        QSignalSpy field(&store, &SampleStore::recordsChanged);
        QSignalSpy any(&store, &SampleStore::changed);

        store.setRecords({{QStringLiteral("a"), 0.5}});
        // Equal to the stored list, so neither the signals nor the hook may follow.
        store.setRecords({{QStringLiteral("a"), 0.5}});
        QCOMPARE(field.count(), 1);
        store.setRecords({{QStringLiteral("a"), std::nullopt}}); // absent differs from any value
        store.setRecords({{QStringLiteral("a"), 0.0}});
        QCOMPARE(field.count(), 3);
        QCOMPARE(any.count(), 3);
        QCOMPARE(store.saves, 3);
    }
};

QTEST_GUILESS_MAIN(TestObservable)
#include "TestObservable.moc"
