// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/AesGcm.h"
#include "store/SealedBytes.h"

#include <QTest>

using namespace vantrel;

// Runs AesGcm against fixed answers, long inputs cut into uneven parts, repeated seals and
// deliberately damaged bytes. Sealed output is laid out as a 12-byte nonce, the ciphertext and a
// 16-byte tag, and the sizes and offsets used below follow from that. Each seal hands pieces to a
// sink; test::gathered and test::sealed join them, while the long-text test brings its own sink to
// count them. Methods ending in _data supply rows to the test of the same name, and no state
// passes from one test to another.
class TestAesGcm : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Published GCM test vectors (McGrew and Viega, test cases 1, 2, 3, 8, 13, 14), in the combined layout.
    void knownAnswers_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<QByteArray>("nonce");
        QTest::addColumn<QByteArray>("plaintext");
        QTest::addColumn<QByteArray>("ciphertextAndTag");
        const QByteArray zeroNonce(12, '\0');
        const QByteArray zeroBlock(16, '\0');
        // With no plaintext there is no ciphertext either, so the expected value is the 16-byte
        // tag alone.
        QTest::newRow("128, empty") << QByteArray(16, '\0') << zeroNonce << QByteArray()
                                    << QByteArray::fromHex("58e2fccefa7e3061367f1d57a4e7455a");
        QTest::newRow("128, one block") << QByteArray(16, '\0') << zeroNonce << zeroBlock
                                        << QByteArray::fromHex("0388dace60b6a392f328c2b971b2fe78"
                                                               "ab6e47d42cec13bdf53a67b21257bddf");
        QTest::newRow("128, four blocks")
            << QByteArray::fromHex("feffe9928665731c6d6a8f9467308308")
            << QByteArray::fromHex("cafebabefacedbaddecaf888")
            << QByteArray::fromHex("d9313225f88406e5a55909c5aff5269a86a7a9531534f7da2e4c303d8a318a72"
                                   "1c3c0c95956809532fcf0e2449a6b525b16aedf5aa0de657ba637b391aafd255")
            << QByteArray::fromHex("42831ec2217774244b7221b784d0d49ce3aa212f2c02a4e035c17e2329aca12e"
                                   "21d514b25466931c7d8f6a5aac84aa051ba30b396a0aac973d58e091473f5985"
                                   "4d5c2af327cd64a62cf35abd2ba6fab4");
        QTest::newRow("192, one block") << QByteArray(24, '\0') << zeroNonce << zeroBlock
                                        << QByteArray::fromHex("98e7247c07f0fe411c267e4384b0f600"
                                                               "2ff58d80033927ab8ef4d4587514f0fb");
        QTest::newRow("256, empty") << QByteArray(32, '\0') << zeroNonce << QByteArray()
                                    << QByteArray::fromHex("530f8afbc74536b9a963b4f1c4cb738b");
        QTest::newRow("256, one block") << QByteArray(32, '\0') << zeroNonce << zeroBlock
                                        << QByteArray::fromHex("cea7403d4d606b6e074ec5d3baf39d18"
                                                               "d0d1c8a799996bf0265b98b5d48ab919");
    }
    void knownAnswers() {
        QFETCH(QByteArray, key);
        QFETCH(QByteArray, nonce);
        QFETCH(QByteArray, plaintext);
        QFETCH(QByteArray, ciphertextAndTag);
        // Whole, and cut across block boundaries: sealing in parts is sealing the parts joined.
        const QByteArrayView whole(plaintext);
        // Integer division leaves the remainder to the last part: 64 bytes are cut into 21, 0, 21
        // and 22, and 16 bytes into 5, 0, 5 and 6. The empty part in the middle must add nothing,
        // and an empty plaintext gives four empty parts.
        const qsizetype cut = whole.size() / 3;
        const QList<QByteArrayView> cutUp{whole.first(cut), {}, whole.sliced(cut, cut), whole.sliced(2 * cut)};
        for (const QList<QByteArrayView>& parts : {QList<QByteArrayView>{whole}, cutUp}) {
            // The overload that takes a nonce makes the output repeatable; the one without it
            // picks a new nonce on each call and could not be compared with a fixed answer.
            const Result<QByteArray> sealed =
                test::gathered([&](const ByteSink& out) { return AesGcm::seal(key, nonce, parts, out); });
            QVERIFY(sealed.ok());
            QCOMPARE(sealed.value(), nonce + ciphertextAndTag);
            const Result<QByteArray> opened = AesGcm::open(key, sealed.value());
            QVERIFY(opened.ok());
            QCOMPARE(opened.value(), plaintext);
            QCOMPARE(sealed.value(), nonce + ciphertextAndTag); // opened in a buffer of its own, not the caller's
        }
    }

    void sealsLongPlaintextsPieceByPiece() {
        const QByteArray key(32, 'k');
        // The extra 1000 bytes make the last piece a partial one. The loop below writes each byte
        // before any is read.
        QByteArray plaintext(2 * AesGcm::pieceBytes + 1000, Qt::Uninitialized);
        // Since 31 is odd, the values repeat only after 256 bytes, so neighbouring bytes differ
        // and a dropped or doubled byte shows in the comparison.
        for (qsizetype i = 0; i < plaintext.size(); ++i)
            plaintext[i] = char(i * 31);
        const QByteArrayView whole(plaintext);
        // Parts across the pieces' edges, down to one byte.
        const QList<QByteArrayView> parts{whole.first(1), whole.sliced(1, AesGcm::pieceBytes),
                                          whole.sliced(1 + AesGcm::pieceBytes)};
        QByteArray sealed;
        qsizetype pieces = 0;
        // The sink reports an oversized piece as an error, which makes the whole seal fail. The
        // bound leaves room for the tag, as the last piece carries it behind its ciphertext.
        QVERIFY(AesGcm::seal(key, parts, [&](QByteArrayView piece) {
                    ++pieces;
                    if (piece.size() > AesGcm::pieceBytes + AesGcm::tagBytes)
                        return Result<void>(Error::failure(QStringLiteral("a piece too large")));
                    sealed.append(piece);
                    return Result<void>();
                }).ok());
        QCOMPARE(pieces, 4); // the nonce, two full pieces, the rest with the tag
        QCOMPARE(AesGcm::open(key, sealed).value(), plaintext);

        // The sink's error ends the seal: nothing more is handed on.
        pieces = 0;
        // Call 1 accepts the nonce and call 2 refuses the first full piece. A third call would
        // raise the count to 3, and the sink's own message must come back unchanged.
        const Result<void> stopped = AesGcm::seal(key, parts, [&](QByteArrayView) {
            return ++pieces == 2 ? Result<void>(Error::failure(QStringLiteral("disk full"))) : Result<void>();
        });
        QVERIFY(!stopped.ok());
        QCOMPARE(stopped.error().message, QStringLiteral("disk full"));
        QCOMPARE(pieces, 2);
    }

    void freshNonceEveryTime() {
        const QByteArray key(32, 'k');
        const Result<QByteArray> first = test::sealed(key, "same text");
        const Result<QByteArray> second = test::sealed(key, "same text");
        QVERIFY(first.ok() && second.ok());
        // The text is 9 bytes long and GCM does not pad, so the nonce and the tag are the only
        // additions.
        QCOMPARE(first.value().size(), 9 + AesGcm::overheadBytes);
        // Two texts sealed under one key with the same nonce would give away how they differ and
        // weaken the tag, so the nonce must change even when key and text do not.
        QVERIFY(first.value().left(AesGcm::nonceBytes) != second.value().left(AesGcm::nonceBytes));
    }

    void damagedInputFails_data() {
        QTest::addColumn<QByteArray>("key");
        QTest::addColumn<int>("flipByte");  // -1: none
        QTest::addColumn<int>("keepBytes"); // -1: all
        QTest::addColumn<QString>("expectedDetail");
        const QByteArray key(32, 'k');
        const QString auth = QStringLiteral("AES-GCM: authentication failed");
        const QString size = QStringLiteral("AES-GCM: fewer than 28 bytes or wrong nonce size");
        // The 32-byte plaintext seals to 60 bytes: nonce at 0 to 11, ciphertext at 12 to 43, tag
        // at 44 to 59. Offset 20 is therefore in the ciphertext, and 12 + 33 = 45 is the second
        // byte of the tag.
        QTest::newRow("nonce byte changed") << key << 0 << -1 << auth;
        QTest::newRow("ciphertext byte changed") << key << 20 << -1 << auth;
        QTest::newRow("tag byte changed") << key << 12 + 33 << -1 << auth;
        // Keeps 59 of 60 bytes, still above the minimum of 28, so the size check passes and
        // authentication has to catch it. The next row, at 27, is just below that minimum.
        QTest::newRow("last byte dropped") << key << -1 << 12 + 32 + 15 << auth;
        QTest::newRow("27 bytes") << key << -1 << 27 << size;
        QTest::newRow("nothing") << key << -1 << 0 << size;
        // This key has a valid length, so it gets as far as authentication; the 31-byte key in the
        // next row is refused for its size.
        QTest::newRow("another key") << QByteArray(32, 'x') << -1 << -1 << auth;
        QTest::newRow("key of a wrong size")
            << QByteArray(31, 'k') << -1 << -1 << QStringLiteral("AES-GCM: key is not 16, 24 or 32 bytes");
    }
    void damagedInputFails() {
        QFETCH(QByteArray, key);
        QFETCH(int, flipByte);
        QFETCH(int, keepBytes);
        QFETCH(QString, expectedDetail);
        const QByteArray plaintext(32, 'p');
        // Sealing uses the same good key in every row. The row's key is for opening only.
        const Result<QByteArray> sealed = test::sealed(QByteArray(32, 'k'), plaintext);
        QVERIFY(sealed.ok());
        QByteArray damaged = sealed.value();
        if (flipByte >= 0)
            damaged[flipByte] = char(damaged[flipByte] ^ 0x01);
        if (keepBytes >= 0)
            damaged.truncate(keepBytes);
        const Result<QByteArray> opened = AesGcm::open(key, damaged);
        QVERIFY(!opened.ok());
        // The detail tells the causes apart and is compared in full; the message only has to be
        // there.
        QCOMPARE(opened.error().detail, expectedDetail);
        QVERIFY(!opened.error().message.isEmpty());
    }

    void sealRefusesKeysOfWrongSize() {
        // No key at all, then lengths one byte off the accepted 16 and 32. The size is printed on
        // failure because the loop has no row name to show.
        for (int size : {0, 15, 31, 33}) {
            const Result<QByteArray> sealed = test::sealed(QByteArray(size, 'k'), "text");
            QVERIFY2(!sealed.ok(), qPrintable(QString::number(size)));
        }
    }
};

QTEST_GUILESS_MAIN(TestAesGcm)
#include "TestAesGcm.moc"
