// SPDX-License-Identifier: GPL-3.0-or-later
#include "evidence/PdfReaderProcess.h"
#include "evidence/PdfReaderWire.h"
#include "support/PdfFixtures.h"
#include "support/PipeHangGuard.h"
#include "support/TestEnvironment.h"

#include <QBuffer>
#include <QDataStream>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QtEndian>

#include <sys/stat.h>

using namespace vantrel;
using test::PdfPage;
using Step = PdfExtractor::Step;

// Lets a Limits value travel inside a QVariant, which is how the data table of
// hostileFilesAreReadWithinBoundedMemory stores it and how QFETCH takes it out again.
Q_DECLARE_METATYPE(vantrel::PdfExtractor::Limits)

class TestPdfReaderProcess : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    /// The failure's sentence and detail, for a failed check's message.
    static QByteArray failureOf(const PdfReaderProcess::Outcome& outcome) {
        // QVERIFY2 may evaluate its message even when the check passes, so a successful outcome
        // needs a text of its own; error() is touched only after ok() is false.
        return outcome.result.ok() ? QByteArray("read")
                                   : (outcome.result.error().message + " / " + outcome.result.error().detail).toUtf8();
    }

    // The same file name serves each call, so a path returned earlier names whatever was written
    // last. A test that needs two files at once has to name them itself.
    QString fileOf(const QByteArray& bytes) {
        const QString path = m_dir.filePath(QStringLiteral("file.pdf"));
        if (!test::writeFile(path, bytes))
            qFatal("could not write the test PDF");
        return path;
    }

    /// Reads `path` in the reader and waits for its answer.
    PdfReaderProcess::Outcome read(const QString& path, const PdfExtractor::Options& options,
                                   const CancelToken& token = CancelToken()) {
        // Stays empty until the callback fills it from the event loop that qWaitFor runs. The
        // callback holds a reference to this local, which is why a timeout ends the program with
        // qFatal: returning would leave a late answer writing into a dead stack frame.
        std::optional<PdfReaderProcess::Outcome> outcome;
        PdfReaderProcess::start(this, path, options, token,
                                [&outcome](PdfReaderProcess::Outcome answer) { outcome = std::move(answer); });
        if (!QTest::qWaitFor([&] { return outcome.has_value(); }, 120000))
            qFatal("the reader did not answer");
        return std::move(*outcome);
    }

private Q_SLOTS:
    void aReadingComesBackAsTheExtractorGivesIt() {
        const QString path = m_dir.filePath(QStringLiteral("scans.pdf"));
        QVERIFY(test::writePdf(path, {PdfPage::withText("Cover letter"), PdfPage::scanned("PATHOLOGY REPORT")}));
        PdfExtractor::Options options;
        QList<Step> steps;
        QList<std::pair<qint64, qint64>> progress;
        options.stepStarted = [&steps](Step step) { steps.append(step); };
        options.progress = [&progress](qint64 page, qint64 pageCount) { progress.append({page, pageCount}); };
        const PdfReaderProcess::Outcome outcome = read(path, options);
        QVERIFY2(outcome.result.ok(), failureOf(outcome));
        // The same file read in this process, with default options, is the reference. Comparing
        // whole extractions means a field lost on the way back from the reader shows up here.
        const Result<PdfExtraction> inProcess = PdfExtractor::extract(path, {}, CancelToken());
        QVERIFY(inProcess.ok());
        QCOMPARE(outcome.result.value(), inProcess.value());
        // Two text-layer steps come before a single rendering and recognition, which fits two
        // pages of which only the second is a scan. The order counts too, since the lists are
        // compared element by element.
        QCOMPARE(steps, (QList<Step>{Step::textLayer, Step::textLayer, Step::rendering, Step::recognition}));
        QCOMPARE(progress, (QList<std::pair<qint64, qint64>>{{2, 2}}));
        // A zero would mean that no measurement came back, and the upper bound checked for hostile
        // files would then prove nothing.
        QVERIFY(outcome.peakMemoryKb > 0);
    }

    void failuresKeepTheirSentence() {
        const PdfReaderProcess::Outcome locked = read(fileOf(test::lockedPdf()), {});
        QVERIFY(!locked.result.ok());
        QCOMPARE(locked.result.error().message, PdfExtractor::encryptedMessage());
        // No test creates none.pdf in the shared folder, so this path stays missing whatever ran
        // before.
        const PdfReaderProcess::Outcome missing = read(m_dir.filePath(QStringLiteral("none.pdf")), {});
        QVERIFY(!missing.result.ok());
        QCOMPARE(missing.result.error().message, PdfExtractor::cannotOpenMessage());
    }

    // Opening a pipe waits for a writer: it is refused before the reader is started, and says what it is.
    void aPipeOrFolderIsRefusedAtOnce_data() {
        QTest::addColumn<bool>("pipe");
        QTest::newRow("named pipe") << true;
        QTest::newRow("folder") << false;
    }
    void aPipeOrFolderIsRefusedAtOnce() {
        QFETCH(bool, pipe);
        // The folder lasts as long as the test object, so the two rows use different names;
        // otherwise the second could not create its entry.
        const QString path = m_dir.filePath(pipe ? QStringLiteral("pipe.pdf") : QStringLiteral("folder.pdf"));
        QVERIFY(pipe ? ::mkfifo(QFile::encodeName(path).constData(), 0600) == 0 : QDir().mkdir(path));
        test::PipeHangGuard guard(path);
        QElapsedTimer clock;
        clock.start();
        const PdfReaderProcess::Outcome outcome = read(path, {});
        QVERIFY(!guard.stop());
        // read() itself waits up to 120 s, so a refusal that came late would still pass the checks
        // below without this limit.
        QVERIFY2(clock.elapsed() < 2000, qPrintable(QString::number(clock.elapsed())));
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.error().message, PdfExtractor::notRegularFileMessage());
    }

    void hostileFilesAreReadWithinBoundedMemory_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<PdfExtractor::Limits>("limits");
        QTest::addColumn<QString>("outcome"); ///< the start of the failure's sentence, or "read"
        const PdfExtractor::Limits defaults;
        // Dropping the last character leaves the beginning of the sentence, which the test matches
        // with startsWith. The rows that use it therefore accept any reason after that beginning.
        const QString tooLarge = PdfExtractor::tooLargeMessage(QString()).chopped(1);
        // 10^7 lines of 400 characters drawn through forms within forms: 4,316 bytes.
        QTest::newRow("text-repeat stream") << test::textRepeatPdf(7) << defaults << tooLarge;
        // Blank, so rendered for recognition: 305,556 pixels a side at 220 dpi.
        QTest::newRow("huge claimed page") << test::hugePagePdf(100000) << defaults << QStringLiteral("read");
        // Just small enough for the renderer to try: 21,389 pixels a side, 1.8 GB for the bitmap alone.
        QTest::newRow("large claimed page") << test::hugePagePdf(7000) << defaults << QStringLiteral("read");
        // Each page carries little text, 48 bytes from a phrase of 16 repeated three times; the
        // load comes from the number of pages.
        QTest::newRow("many pages") << test::manyPagesPdf(2000, {QByteArray("Ward round note ").repeated(3)})
                                    << defaults << QStringLiteral("read");
        // A copy, so that this row differs from the others in its memory bound alone. 16 << 20 is
        // 16,777,216 bytes, and the expected sentence below spells out the same 16 MB, so the two
        // must change together.
        PdfExtractor::Limits small = defaults;
        small.memoryBytes = qint64(16) << 20;
        // The capped page alone takes 40 MB: past a bound of 16 MB, whichever way the reader runs out.
        QTest::newRow("a page past a small memory bound")
            << test::hugePagePdf(7000) << small
            << PdfExtractor::tooLargeMessage(QStringLiteral("reading it needs more than 16 MB of memory"));
    }
    void hostileFilesAreReadWithinBoundedMemory() {
        QFETCH(QByteArray, bytes);
        QFETCH(PdfExtractor::Limits, limits);
        QFETCH(QString, outcome);
        PdfExtractor::Options options;
        options.limits = limits;
        // The local variable hides the method of the same name even inside its own initializer,
        // hence the explicit this.
        const PdfReaderProcess::Outcome read = this->read(fileOf(bytes), options);
        if (outcome == QLatin1String("read")) {
            QVERIFY2(read.result.ok(), failureOf(read));
            // A file that reads successfully must still respect the character limit; success alone
            // does not show that the text was bounded.
            QVERIFY(read.result.value().text.size() <= limits.characters);
        } else {
            QVERIFY(!read.result.ok());
            QVERIFY2(read.result.error().message.startsWith(outcome), failureOf(read));
        }
        // The heap bound plus the program itself, one rendered page and what the library keeps besides.
        QVERIFY2(read.peakMemoryKb > 0 && read.peakMemoryKb < 1024 * 1024,
                 qPrintable(QString::number(read.peakMemoryKb)));
    }

    void aPageThatNeverAsksWhetherToStopIsEndedAtThePageBound() {
        PdfExtractor::Options options;
        // One second, and the expected message is built from the same number through
        // pageTimeLimit(1). The page is chosen to take far longer, so only the bound can end it.
        options.limits.pageSeconds = 1;
        QElapsedTimer clock;
        clock.start();
        const PdfReaderProcess::Outcome outcome = read(fileOf(test::slowPagePdf(4)), options);
        QVERIFY(!outcome.result.ok());
        QCOMPARE(outcome.result.error().message, PdfExtractor::tooLargeMessage(PdfExtractor::pageTimeLimit(1)));
        // The page alone takes minutes.
        QVERIFY2(clock.elapsed() < 30000, qPrintable(QString::number(clock.elapsed())));
    }

    void aCancelEndsTheReaderWhateverItDraws() {
        CancelToken token;
        PdfExtractor::Options options;
        // The lambda holds a copy of the token, and the test relies on copies sharing one state:
        // cancelling here must reach the token given to read(). Waiting for the rendering step
        // puts the cancel at the slow drawing, not before the reader has begun.
        options.stepStarted = [token](Step step) {
            if (step == Step::rendering)
                token.cancel();
        };
        QElapsedTimer clock;
        clock.start();
        const PdfReaderProcess::Outcome outcome = read(fileOf(test::slowPagePdf(4)), options, token);
        QVERIFY(!outcome.result.ok());
        // Tells a cancel apart from the page time limit, which would also end this file with a
        // failure.
        QVERIFY2(outcome.result.error().isCancellation(), failureOf(outcome));
        QVERIFY2(clock.elapsed() < 10000, qPrintable(QString::number(clock.elapsed())));
    }

    void framesThatDoNotDecodeAreRefused_data() {
        QTest::addColumn<QByteArray>("payload");  ///< after the four bytes of length
        QTest::addColumn<qint64>("statedLength"); ///< -1: the payload's own
        QTest::addColumn<bool>("malformed");      ///< false: taken as not yet whole
        QTest::newRow("unknown tag") << QByteArray("\x09", 1) << qint64(-1) << true;
        // The first payload byte is the tag and, for tag 1, the second is the step. Step 0 makes a
        // whole message, as the rows below use it, while 7 lies outside the range.
        QTest::newRow("step past the last") << QByteArray("\x01\x07", 2) << qint64(-1) << true;
        QTest::newRow("cut short") << QByteArray("\x02\x00\x00", 3) << qint64(-1) << true;
        QTest::newRow("bytes after the message") << QByteArray("\x01\x00\x00", 3) << qint64(-1) << true;
        QTest::newRow("a length past the bound") << QByteArray("\x01\x00", 2) << qint64(1) << true;
        QTest::newRow("not all there yet") << QByteArray("\x01\x00", 2) << qint64(3) << false;
    }
    void framesThatDoNotDecodeAreRefused() {
        QFETCH(QByteArray, payload);
        QFETCH(qint64, statedLength);
        QFETCH(bool, malformed);
        QByteArray frame(4, Qt::Uninitialized);
        // The column value picks the length: -1 gives the payload's real size, 1 stands for 512 <<
        // 20 = 536,870,912 bytes, and other values are written as they are. With 3 stated and 2
        // bytes present, the frame is incomplete rather than malformed. A row cannot state a true
        // length of 1.
        const quint32 length = statedLength < 0    ? quint32(payload.size())
                               : statedLength == 1 ? quint32(512u << 20)
                                                   : quint32(statedLength);
        qToBigEndian(length, frame.data());
        frame += payload;
        QBuffer device(&frame);
        QVERIFY(device.open(QIODevice::ReadOnly));
        // Starts as the opposite of what is expected, so readMessage has to write the flag in both
        // cases. An untouched flag fails the comparison below.
        bool refused = !malformed;
        QVERIFY(!PdfReaderWire::readMessage(device, refused));
        QCOMPARE(refused, malformed);
    }
};

// Supplies the application object and event dispatcher that the waiting in read() depends on.
QTEST_MAIN(TestPdfReaderProcess)
#include "TestPdfReaderProcess.moc"
