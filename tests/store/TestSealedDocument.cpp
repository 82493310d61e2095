// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/SealedDocument.h"
#include "support/HistoryKeyFixture.h"
#include "support/SealedFileFaults.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace vantrel;

namespace {

// Runs a SealedDocument against a sealed file on disk that has been damaged, removed or made
// unwritable, and checks what it opens, reports and later saves. NameList is both store and owner:
// opened names come in through one callback, and saves take their plaintext from another. Opening
// and saving report back later, so state is compared after settle has waited for both. The test
// makes a file and its backup, applies the fault, opens again, adds a name, lifts the fault and
// expects the names to reach the disk.
const QString fileName = QStringLiteral("names.enc");

/// The smallest store a document serves: names in the order added, those opened from the file first.
class NameList {
public:
    // The callbacks copy `crypto`, so they do not depend on the argument staying alive. They also
    // hold `this`, so a list must stay at the address where it was built.
    explicit NameList(const HistoryCrypto& crypto)
        : m_document(SealedFileStore<QStringList>{
                         crypto.filePath(fileName),
                         [crypto](const auto& parts, const ByteSink& out) { return crypto.seal(parts, out); },
                         [crypto](const QByteArray& sealed) { return crypto.open(sealed); },
                         [](const QStringList& names) -> Result<QByteArray> { return encode(names); },
                         &NameList::decode,
                         &HistoryCrypto::isKeyringSlow,
                     },
                     SealedDocument::Owner<QStringList>{
                         [this](QStringList opened) { m_names = opened + m_names; },
                         [this] {
                             // Copies the names when the plaintext is asked for, so a name added
                             // later cannot change a write that is still using this one.
                             return SealedDocument::Plaintext(
                                 [names = m_names](const SealedDocument::WriteParts& write) {
                                     return write({encode(names)});
                                 });
                         },
                     },
                     SealedDocument::Notices{QStringLiteral("opened from the backup copy"),
                                             QStringLiteral("open in another process")}) {}

    const QStringList& names() const { return m_names; }
    SealedDocument& document() { return m_document; }
    void add(const QString& name) {
        // Appended before the save is asked for, so the plaintext taken for that save includes the
        // new name.
        m_names.append(name);
        m_document.save();
    }

private:
    static QByteArray encode(const QStringList& names) {
        return QJsonDocument(QJsonArray::fromStringList(names)).toJson(QJsonDocument::Compact);
    }
    static Result<QStringList> decode(const QByteArray& bytes) {
        const QJsonDocument document = QJsonDocument::fromJson(bytes);
        // Bytes that are not JSON give a null document, which is no array either, so both cases
        // end in this failure.
        if (!document.isArray())
            return Error::failure(QStringLiteral("The stored data could not be read."), QStringLiteral("not an array"));
        return document.toVariant().toStringList();
    }

    // Declared before the document, so the names exist before it is built and outlive it when the
    // list is destroyed.
    QStringList m_names;
    SealedDocument m_document;
};

/// Waits until the document has opened its file and every save asked for has reported back.
void settle(NameList& list) {
    QVERIFY(QTest::qWaitFor([&] { return !list.document().isOpening() && !list.document().isSaving(); }, 60000));
}

} // namespace

class TestSealedDocument : public QObject {
    Q_OBJECT

    std::unique_ptr<test::HistoryKeyFixture> m_key;

    // Starts from an empty list, so the names it returns with can only have come from disk.
    std::unique_ptr<NameList> openedList() {
        auto list = std::make_unique<NameList>(m_key->crypto());
        list->document().open();
        settle(*list);
        return list;
    }

private Q_SLOTS:
    void init() { m_key = std::make_unique<test::HistoryKeyFixture>(); }
    void cleanup() { m_key.reset(); }

    void aFailingFileIsReportedAndSavingStartsAgain_data() { test::addSealedFileFaultRows(); }
    void aFailingFileIsReportedAndSavingStartsAgain() {
        QFETCH(test::SealedFileFault, fault);
        using test::SealedFileFault;
        test::SealedFileFaults disk(m_key->folder()); // before the lists, so they end first
        if (!disk.mount())
            QSKIP("a disk of its own needs root");
        {
            auto list = openedList();
            list->add(QStringLiteral("first"));
            settle(*list);
            list->add(QStringLiteral("second")); // the backup now holds "first"
            settle(*list);
        }
        disk.apply(fault, fileName);
        // A check that fails inside a helper returns from that helper alone, so the failure has to
        // be asked for here.
        if (QTest::currentTestFailed())
            return;

        auto list = openedList();
        SealedDocument& document = list->document();
        // The backup is one save behind, so losing the main file brings back "first" without
        // "second".
        const QStringList opened = fault == SealedFileFault::missingWithBackup ? QStringList{"first"}
                                   : test::pausesSaving(fault)                 ? QStringList{}
                                                                               : QStringList{"first", "second"};
        QCOMPARE(list->names(), opened);
        QCOMPARE(document.loadFailure().has_value(), test::pausesSaving(fault));
        QCOMPARE(document.recoveryNotice().has_value(), fault == SealedFileFault::missingWithBackup);
        if (fault == SealedFileFault::fifo)
            QVERIFY2(document.loadFailure()->contains(QStringLiteral("not a regular file")),
                     qPrintable(*document.loadFailure()));

        QSignalSpy finished(&document, &SealedDocument::saveFinished);
        list->add(QStringLiteral("third"));
        settle(*list);
        const bool written = !test::pausesSaving(fault) && !test::failsWrites(fault);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().first().value<std::optional<QString>>().has_value(), !written);
        // A paused save gives its reason through saveFinished but leaves saveFailure empty; a
        // write that was tried and failed sets both.
        QCOMPARE(document.saveFailure().has_value(), test::failsWrites(fault));
        QCOMPARE(document.holdsUnsavedChanges(), !written);
        QCOMPARE(list->names().last(), QStringLiteral("third")); // in the window either way
        if (!written)
            QVERIFY(disk.fileUntouched());

        disk.lift();
        document.retryOpening(); // what a Retry does; nothing when saving is not paused
        settle(*list);
        list->add(QStringLiteral("fourth"));
        settle(*list);
        QCOMPARE(document.loadFailure(), std::nullopt);
        QCOMPARE(document.saveFailure(), std::nullopt);
        QVERIFY(!document.holdsUnsavedChanges());
        // When opening had failed, memory holds just "third"; the retry puts "first" and "second"
        // in front of it, and "fourth" follows.
        const QStringList everything = fault == SealedFileFault::missingWithBackup
                                           ? QStringList{"first", "third", "fourth"}
                                           : QStringList{"first", "second", "third", "fourth"};
        QCOMPARE(list->names(), everything);
        QCOMPARE(openedList()->names(), everything);
        QCOMPARE(disk.files().filter(fileName), (QStringList{"names.enc", "names.enc.bak", "names.enc.lock"}));
    }
};

QTEST_GUILESS_MAIN(TestSealedDocument)
#include "TestSealedDocument.moc"
