// SPDX-License-Identifier: GPL-3.0-or-later
#include "FileBytes.h"
#include "store/OrderedWriter.h"
#include "store/SealedFile.h"

#include <QTemporaryDir>
#include <QTest>

#include <future>
#include <memory>

using namespace vantrel;

// Writes go through the writer's own thread; the results come back on the test's thread.
class TestOrderedWriter : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QStringList m_written; // the contents in the order they reached the disk
    // Filled on the test's thread by the report callbacks, which may arrive after the writer is
    // idle; the tests therefore wait for it with QTRY_COMPARE.
    QStringList m_reported;

    QString path() const { return m_dir.filePath(QStringLiteral("notes.enc")); }

    // A default future is not valid, so the job runs at once; a valid one blocks the writer's
    // thread until the test releases it. The content is copied into the job because it runs after
    // the caller has moved on.
    OrderedWriter::Job write(const QString& content, std::shared_future<void> hold = {}) {
        return [this, content, hold] {
            if (hold.valid())
                hold.wait();
            m_written.append(content); // only the writer's thread touches it while jobs run
            return SealedFile::replace(path(), [bytes = content.toUtf8()](const ByteSink& out) { return out(bytes); });
        };
    }
    OrderedWriter::Done report(const QString& content) {
        return [this, content](const Result<void>& result) {
            // A failed check only leaves this callback, so the content is not added to the
            // reported list.
            QVERIFY(result.ok());
            m_reported.append(content);
        };
    }

private Q_SLOTS:
    // The same test object serves all test functions, so the lists must be emptied before each
    // one.
    void init() {
        m_written.clear();
        m_reported.clear();
    }

    void backToBackWritesLeaveTheNewestOnDisk() {
        OrderedWriter writer(this);
        for (const QString& content : {QStringLiteral("one"), QStringLiteral("two"), QStringLiteral("three")})
            writer.submit(write(content), report(content));
        writer.waitUntilIdle();
        // How many earlier writes reach the disk depends on timing, so only the last content is
        // fixed.
        QCOMPARE(test::readBytes(path()), QByteArray("three"));
        QCOMPARE(m_written.last(), QStringLiteral("three"));
        QTRY_COMPARE(m_reported, m_written); // a replaced write is never reported
    }

    void writeAskedWhileAnotherRunsWaitsAndReplacesTheWaiting() {
        OrderedWriter writer(this);
        std::promise<void> release;
        std::promise<void> started;
        writer.submit(
            [this, &started, hold = release.get_future().share()] {
                // Signals from inside the job, before it blocks on the hold.
                started.set_value();
                return write(QStringLiteral("first"), hold)();
            },
            report(QStringLiteral("first")));
        // Without this wait, "second" could replace "first" before it had started.
        started.get_future().wait(); // the first write is in flight now
        writer.submit(write(QStringLiteral("second")), report(QStringLiteral("second")));
        writer.submit(write(QStringLiteral("third")), report(QStringLiteral("third")));
        // Released only after both later writes are queued, so "third" replaces the waiting
        // "second". Waiting for idle before this would never end.
        release.set_value();
        writer.waitUntilIdle();
        QCOMPARE(m_written, (QStringList{"first", "third"}));
        QCOMPARE(test::readBytes(path()), QByteArray("third"));
        // The backup holds the content from before the last replacement, which shows that "second"
        // never reached the file.
        QCOMPARE(test::readBytes(SealedFile::backupPath(path())), QByteArray("first"));
        QTRY_COMPARE(m_reported, (QStringList{"first", "third"}));
    }

    void endingTheWriterStillWritesTheWaitingContent() {
        {
            // The scope ends with no explicit wait, so the destructor itself must get the waiting
            // content to disk before the file is read.
            OrderedWriter writer(this);
            writer.submit(write(QStringLiteral("older")), report(QStringLiteral("older")));
            writer.submit(write(QStringLiteral("newest")), report(QStringLiteral("newest")));
        }
        QCOMPARE(test::readBytes(path()), QByteArray("newest"));
    }
};

QTEST_GUILESS_MAIN(TestOrderedWriter)
#include "TestOrderedWriter.moc"
