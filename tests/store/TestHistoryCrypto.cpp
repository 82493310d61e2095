// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AesGcm.h"
#include "store/HistoryCrypto.h"
#include "store/SealedBytes.h"
#include "support/HistoryKeyFixture.h"

#include <QFile>
#include <QTest>

#include <optional>
#include <thread>

using namespace vantrel;

namespace {

// QVERIFY in a helper returns from the helper only, so a failed open marks the test as failed
// while the calling test runs on. The content is not sealed data: the tests that call this need
// only a file of that name.
void touch(const QString& path) {
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("sealed bytes stand-in");
}

// Compared as the whole text, so a change of wording in the store has to be made here too.
const QString keyUnavailable =
    QStringLiteral("The encryption key for your saved notes could not be read from your keyring (Secret Service). "
                   "If it is locked, unlock it, then try again.");

} // namespace

// Each test builds its own HistoryKeyFixture and seals or opens through its crypto(). Which key
// was used is then checked from outside: by reading the keychain entry, or by opening the sealed
// bytes with AesGcm under a key the test knows.
class TestHistoryCrypto : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void firstSealMakesAKeyThatOpensTheResult() {
        test::HistoryKeyFixture fixture;
        const Result<QByteArray> sealed = test::sealed(fixture.crypto(), "the plaintext");
        QVERIFY(sealed.ok());

        const std::optional<QString> text = fixture.keychain().get(fixture.account());
        QVERIFY(text.has_value());
        // 32 bytes take 44 base64 characters: ten groups of three bytes give 40, and the last two
        // bytes give three more and one '='.
        QCOMPARE(text->size(), 44);
        const QByteArray key = QByteArray::fromBase64(text->toLatin1());
        QCOMPARE(key.size(), 32);
        // Opening with the bytes taken from the keychain shows that the stored text is the very
        // key that sealed, not just some key of the right size.
        QCOMPARE(AesGcm::open(key, sealed.value()).value(), QByteArray("the plaintext"));
        QCOMPARE(fixture.crypto().open(sealed.value()).value(), QByteArray("the plaintext"));

        // Reused, never replaced.
        QVERIFY(test::sealed(fixture.crypto(), "more").ok());
        QCOMPARE(fixture.keychain().get(fixture.account()), text);
    }

    // Each of the three file names blocks a new key on its own. The same names with .bak appended
    // do not, so a folder that holds only backups still gets a key.
    void keyIsMadeOnlyWhileNoSealedFileExists_data() {
        QTest::addColumn<QStringList>("existingFiles");
        QTest::addColumn<bool>("makesKey");
        QTest::newRow("no files") << QStringList() << true;
        QTest::newRow("only backups") << QStringList{"dictationHistory.enc.bak", "smartEdits.enc.bak",
                                                     "openSession.enc.bak"}
                                      << true;
        QTest::newRow("history file") << QStringList{"dictationHistory.enc"} << false;
        QTest::newRow("smart-edit file") << QStringList{"smartEdits.enc"} << false;
        QTest::newRow("recovery copy of the open session") << QStringList{"openSession.enc"} << false;
    }
    void keyIsMadeOnlyWhileNoSealedFileExists() {
        QFETCH(QStringList, existingFiles);
        QFETCH(bool, makesKey);
        test::HistoryKeyFixture fixture;
        for (const QString& name : existingFiles)
            touch(fixture.path(name));

        QCOMPARE(fixture.crypto().hasSealedFiles(), !makesKey);
        const Result<QByteArray> sealed = test::sealed(fixture.crypto(), "text");
        QCOMPARE(sealed.ok(), makesKey);
        // A refused seal must also leave the keyring empty, not store a key and then fail.
        QCOMPARE(fixture.keychain().get(fixture.account()).has_value(), makesKey);
        // The keyring is unlocked and holds no key: the key that sealed the file is elsewhere, and the file is named.
        if (!makesKey) {
            QVERIFY(HistoryCrypto::isKeyNotInKeyring(sealed.error()));
            // Only the start of the message is fixed here. Each refusing row lists one file, so
            // first() is the file the message has to name; a row with several would depend on
            // which one the store reports.
            QVERIFY2(sealed.error().message.startsWith(QStringLiteral("The key that sealed %1 is not in your keyring; "
                                                                      "it may come from another computer or an "
                                                                      "earlier keyring.")
                                                           .arg(existingFiles.first())),
                     qPrintable(sealed.error().message));
        }
    }

    // The history and the recovery copy sealed at the same moment before any key exists: one key seals both, so
    // neither file is left under a key the keyring no longer holds.
    void sealsAtOnceMakeOneKey() {
        test::HistoryKeyFixture fixture;
        // Each thread writes only its own variable, and the joins put both writes before the reads
        // below. The optionals let the variables exist before there is a result to hold.
        std::optional<Result<QByteArray>> first, second;
        std::thread one([&] { first = test::sealed(fixture.crypto(), "first"); });
        std::thread other([&] { second = test::sealed(fixture.crypto(), "second"); });
        one.join();
        other.join();
        for (const auto& [sealed, plaintext] :
             {std::pair(*first, QByteArray("first")), std::pair(*second, QByteArray("second"))}) {
            QVERIFY(sealed.ok());
            // Both opens run after both seals. Had each thread made its own key, the one stored
            // last would have replaced the other, and one of these opens would fail.
            const Result<QByteArray> opened = fixture.crypto().open(sealed.value());
            QVERIFY2(opened.ok(), "sealed under a key the keyring no longer holds");
            QCOMPARE(opened.value(), plaintext);
        }
    }

    void openNeverMakesAKey() {
        test::HistoryKeyFixture fixture;
        // The folder holds no sealed file, the state in which a seal would make a key; an open
        // must not. The bytes need not be sealed data, as the error expected is the one about the
        // key.
        const Result<QByteArray> opened = fixture.crypto().open(QByteArray(40, 'x'));
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().message, keyUnavailable);
        QCOMPARE(fixture.keychain().get(fixture.account()), std::nullopt);
    }

    // QByteArray::fromBase64 by default skips characters outside the alphabet and does without
    // padding, so a lenient read would get 32 bytes from each of these rows. Only a strict one
    // tells them apart.
    void storedKeyTextMustBeStrictBase64_data() {
        QTest::addColumn<QString>("storedText");
        QTest::addColumn<bool>("usable");
        const QString valid = QString::fromLatin1(QByteArray(32, 'k').toBase64());
        QTest::newRow("valid") << valid << true;
        QTest::newRow("trailing line break") << valid + u'\n' << false;
        QTest::newRow("inner space") << valid.left(20) + u' ' + valid.mid(20) << false;
        QTest::newRow("padding missing") << valid.chopped(1) << false;
        // The 43 characters kept are the whole text but its '=', so the length stays 44 and only
        // the last character is wrong.
        QTest::newRow("outside the alphabet") << valid.left(43) + u'*' << false;
    }
    void storedKeyTextMustBeStrictBase64() {
        QFETCH(QString, storedText);
        QFETCH(bool, usable);
        test::HistoryKeyFixture fixture;
        fixture.keychain().set(fixture.account(), storedText);
        touch(fixture.path(HistoryCrypto::historyFileName)); // no new key may replace an unusable one

        const Result<QByteArray> sealed = test::sealed(fixture.crypto(), "text");
        QCOMPARE(sealed.ok(), usable);
        if (usable)
            QCOMPARE(AesGcm::open(QByteArray(32, 'k'), sealed.value()).value(), QByteArray("text"));
        else
            QCOMPARE(sealed.error().message, keyUnavailable);
        // Holds for both outcomes: neither using the key nor rejecting it may rewrite the stored
        // text.
        QCOMPARE(fixture.keychain().get(fixture.account()), storedText);
    }

    void machineKeyWinsOverTheUsers() {
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        test::HistoryKeyFixture fixture;
        const QByteArray machineKey(32, 'm');
        const QByteArray userKey(32, 'u');
        // The machine key is handed over as the text to store, which lets other tests provision
        // something that is no key. The user's key is given as raw bytes.
        fixture.provisionMachineKey(machineKey.toBase64());
        fixture.storeUserKey(userKey);

        const Result<QByteArray> sealed = test::sealed(fixture.crypto(), "text");
        QVERIFY(sealed.ok());
        QVERIFY(AesGcm::open(machineKey, sealed.value()).ok());
        // AES-GCM authenticates what it opens, so the wrong key gives an error, not garbled text.
        // Success under one key and failure under the other therefore shows which one sealed.
        QVERIFY(!AesGcm::open(userKey, sealed.value()).ok());
        const Result<QByteArray> userSealed = test::sealed(userKey, "user text");
        // The same rule for reading: bytes sealed under the user's key do not open while a machine
        // key is present, so there is no second try with the other key.
        QVERIFY(!fixture.crypto().open(userSealed.value()).ok());
    }

    void invalidMachineKeyHidesTheUsers() {
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        test::HistoryKeyFixture fixture;
        const QByteArray userKey(32, 'u');
        fixture.provisionMachineKey("not base64!");
        fixture.storeUserKey(userKey);
        // The user's key would open these bytes, so the failure shows that an unusable machine key
        // is not passed over in favour of it.
        const Result<QByteArray> opened = fixture.crypto().open(test::sealed(userKey, "text").value());
        QVERIFY(!opened.ok());
        QCOMPARE(opened.error().message, keyUnavailable);
    }

    void newKeyThatDoesNotReadBackSealsNothing() {
        if (!test::MachineSecretFixture::canProvision())
            QSKIP("a trusted machine-wide store must be owned by root");
        // The machine-wide item wins every read, so a key stored for the user would never open anything.
        test::HistoryKeyFixture fixture;
        fixture.provisionMachineKey("broken");
        const Result<QByteArray> sealed = test::sealed(fixture.crypto(), "text");
        QVERIFY(!sealed.ok());
        // No sealed file exists here, so this is not the refusal that names a file but the general
        // error about the key.
        QCOMPARE(sealed.error().message, keyUnavailable);
    }

    void cipherErrorsPassThrough() {
        test::HistoryKeyFixture fixture;
        fixture.storeUserKey(QByteArray(20, 'k')); // valid base64, but no AES key size
        const Result<QByteArray> sealed = test::sealed(fixture.crypto(), "text");
        QVERIFY(!sealed.ok());
        // AES takes keys of 16, 24 or 32 bytes. The 20-byte key decodes well, so the cipher is
        // what rejects it, and its own error must arrive unchanged, not turned into the message
        // about the keyring.
        QCOMPARE(sealed.error(), AesGcm::error(AesGcm::Failure::incorrectKeySize));
    }
};

QTEST_GUILESS_MAIN(TestHistoryCrypto)
#include "TestHistoryCrypto.moc"
