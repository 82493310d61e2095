// SPDX-License-Identifier: GPL-3.0-or-later
#include "enhance/ChatClient.h"
#include "enhance/ChatCompletionJson.h"
#include "enhance/ChatStreamParser.h"

#include <QElapsedTimer>
#include <QTest>

using namespace vantrel;

namespace {

using State = ChatStreamParser::State;

// The model name given here is the fallback that modelName() returns when the stream reports no
// usable one, as in the folder-only row below.
ChatStreamParser parser() { return ChatStreamParser(QStringLiteral("claude-sonnet-4-6"), ChatErrors::bedrock(), {}); }

// Adds no line end, so that each test picks its own. The content goes in unescaped and must
// already be valid inside a JSON string. The extra text lands in the choice object after delta, so
// it has to start with a comma, as in , "finish_reason": "length".
QByteArray dataLine(const QByteArray& content, const QByteArray& extra = {}) {
    return "data: {\"choices\": [{\"delta\": {\"content\": \"" + content + "\"}" + extra + "}]}";
}

/// Feeds `chunks` one after another, then ends the body.
State run(ChatStreamParser& stream, const QList<QByteArray>& chunks) {
    for (const QByteArray& chunk : chunks)
        stream.feed(chunk);
    // Tells the parser that no more bytes will come, which settles what is still open: an
    // unterminated [DONE] line finishes the reply, a missing one fails it.
    return stream.finish();
}

} // namespace

// Feeds server-sent event bytes to a ChatStreamParser and checks its state, text, error and model
// name. Tests that go through run() also end the body; those that call feed() directly check that
// the outcome is reached without finish(). A stream that fails after delivering pieces must give
// up its text, so callers never get part of a reply.
class TestChatStreamParser : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyLineEndSplitsTheStream_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        const QByteArray one = dataLine("One ");
        const QByteArray two = dataLine("two.");
        QTest::newRow("LF") << QList<QByteArray>{one + "\n\n" + two + "\n\ndata: [DONE]\n\n"};
        QTest::newRow("CRLF") << QList<QByteArray>{one + "\r\n\r\n" + two + "\r\n\r\ndata: [DONE]\r\n\r\n"};
        QTest::newRow("bare CR") << QList<QByteArray>{one + "\r\r" + two + "\r\rdata: [DONE]\r\r"};
        QTest::newRow("CRLF split between chunks")
            << QList<QByteArray>{one + "\r", "\n\r\n" + two + "\r", "\n\r\ndata: [DONE]\r"};
        // The last chunk has no line end at all, so only finish() can complete the terminator.
        QTest::newRow("bare CR at a chunk's end") << QList<QByteArray>{one + "\r", "\r" + two + "\r", "\rdata: [DONE]"};
        // Puts a chunk boundary at each possible place, inside the field name, the JSON and the CR
        // pairs alike.
        QTest::newRow("one byte at a time") << [&] {
            QList<QByteArray> bytes;
            for (char c : one + "\r\r" + two + "\r\rdata: [DONE]\r")
                bytes.append(QByteArray(1, c));
            return bytes;
        }();
    }
    void everyLineEndSplitsTheStream() {
        QFETCH(QList<QByteArray>, chunks);
        ChatStreamParser stream = parser();
        QCOMPARE(run(stream, chunks), State::finished);
        QCOMPARE(stream.text(), QStringLiteral("One two."));
    }

    void aByteOrderMarkBeforeTheFirstLineIsSkipped_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        const QByteArray body = dataLine("One ") + "\n\n" + dataLine("two.") + "\n\ndata: [DONE]\n\n";
        QTest::newRow("with the first line") << QList<QByteArray>{"\xEF\xBB\xBF" + body};
        // The mark's three bytes come in three chunks, so the first byte alone cannot settle
        // whether it is one. Were the mark left in, the first line would not start with data: and
        // its text would be missing.
        QTest::newRow("split over chunks") << QList<QByteArray>{"\xEF", "\xBB", "\xBF" + body};
    }
    void aByteOrderMarkBeforeTheFirstLineIsSkipped() {
        QFETCH(QList<QByteArray>, chunks);
        ChatStreamParser stream = parser();
        QCOMPARE(run(stream, chunks), State::finished);
        QCOMPARE(stream.text(), QStringLiteral("One two."));
    }

    void aLineOverOneMebibyteFailsTheStream_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        // The JSON around the content adds 47 bytes, so the line is 47 bytes over maxLineBytes.
        const QByteArray huge = dataLine(QByteArray(ChatStreamParser::maxLineBytes, 'a'));
        // Neither piece holds a line end, so the limit has to apply to the line as it grows across
        // chunks, not just to complete lines.
        QTest::newRow("unterminated, in pieces") << QList<QByteArray>{huge.left(600'000), huge.mid(600'000)};
        QTest::newRow("whole line in one chunk") << QList<QByteArray>{dataLine("Start ") + "\n\n" + huge + "\n\n"};
    }
    void aLineOverOneMebibyteFailsTheStream() {
        QFETCH(QList<QByteArray>, chunks);
        ChatStreamParser stream = parser();
        for (const QByteArray& chunk : chunks)
            stream.feed(chunk);
        QCOMPARE(stream.state(), State::failed);
        QCOMPARE(stream.error()->message, ChatErrors::bedrock().oversizedLine().message);
        // Holds even for the row whose first event was complete before the long line came.
        QVERIFY(stream.text().isEmpty());
    }

    void aLongLineArrivingByteByByteIsScannedOnce() {
        // Rescanning the buffered line for every byte would take minutes here; scanning the new bytes, well
        // under a second.
        const QByteArray line = dataLine(QByteArray(900'000, 'b')) + "\n\ndata: [DONE]\n\n";
        ChatStreamParser stream = parser();
        QElapsedTimer clock;
        clock.start();
        // The first line is 900,047 bytes, so a rescan for every byte would look at about 405
        // billion bytes in all.
        for (char c : line)
            stream.feed(QByteArray(1, c));
        QVERIFY2(clock.elapsed() < 5000, qPrintable(QString::number(clock.elapsed())));
        // Reached without finish(): the first newline after [DONE] ends the reply, and the second
        // must leave it finished.
        QCOMPARE(stream.state(), State::finished);
        QCOMPARE(stream.text().size(), 900'000);
    }

    // An event's data lines are joined with a newline, which JSON allows between tokens, so each
    // row breaks the object there. A and C around the split event show that it is neither lost nor
    // run into its neighbours.
    void anEventOverSeveralDataLinesIsJoined_data() {
        QTest::addColumn<QByteArray>("body");
        const QByteArray a = dataLine("A") + "\n\n";
        const QByteArray c = dataLine("C") + "\n\n";
        const QByteArray done = "data: [DONE]\n\n";
        QTest::newRow("split inside the object")
            << a + "data: {\"choices\": [{\"delta\":\ndata: {\"content\": \"B\"}}]}\n\n" + c + done;
        QTest::newRow("one line per member, CRLF")
            << a + "data: {\r\ndata: \"choices\": [{\"delta\": {\"content\": \"B\"}}]\r\ndata: }\r\n\r\n" + c + done;
        // The line starting with a colon is a comment and the event line only names the event, so
        // neither adds to the data. The second data line also lacks the space after its colon.
        QTest::newRow("with a comment and an event name")
            << a + ": keep-alive\nevent: chunk\ndata: {\"choices\": [{\"delta\":\ndata:{\"content\": \"B\"}}]}\n\n" +
                   c + done;
    }
    void anEventOverSeveralDataLinesIsJoined() {
        QFETCH(QByteArray, body);
        ChatStreamParser stream = parser();
        QCOMPARE(run(stream, {body}), State::finished);
        QCOMPARE(stream.text(), QStringLiteral("ABC"));
    }

    // The message depends on how the reply went wrong: cut off when the length limit or the end of
    // the body stopped it, withheld for the content filter, malformed when an event cannot be used
    // or the terminator comes with no text before it.
    void aReplyThatDidNotFinishWholeFails_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("message");
        const QString cutOff = ChatErrors::bedrock().cutOffReply().message;
        QTest::newRow("finish reason length")
            << QList<QByteArray>{dataLine("Plan: ", ", \"finish_reason\": \"length\"") + "\n\ndata: [DONE]\n\n"}
            << cutOff;
        QTest::newRow("body ends without the terminator") << QList<QByteArray>{dataLine("Plan: ") + "\n\n"} << cutOff;
        QTest::newRow("terminator without text")
            << QList<QByteArray>{"data: [DONE]\n\n"} << ChatErrors::bedrock().malformedReply().message;
        QTest::newRow("body ends inside an event")
            << QList<QByteArray>{dataLine("Plan: ") + "\n\n", "data: {\"choices\": [{\"delta\": {\"con"} << cutOff;
        // No text has arrived, as with the lone terminator above, but without [DONE] this counts
        // as cut off, not malformed.
        QTest::newRow("body ends inside the first event") << QList<QByteArray>{"data: {\"choices\": [{\"del"} << cutOff;
        QTest::newRow("withheld by the content filter")
            << QList<QByteArray>{dataLine("Plan: ", ", \"finish_reason\": \"content_filter\"") + "\n\ndata: [DONE]\n\n"}
            << ChatErrors::bedrock().withheldReply().message;
        // A piece that cannot be read would leave a hole in the note.
        QTest::newRow("an event that is not JSON")
            << QList<QByteArray>{dataLine("A") + "\n\ndata: {\"choices\": [{\"delta\n\n" + dataLine("C") +
                                 "\n\ndata: [DONE]\n\n"}
            << ChatErrors::bedrock().malformedReply().message;
        // Valid JSON, but with an array at the top level; skipping it would give AC with nothing
        // to show the gap.
        QTest::newRow("an event that is not an object")
            << QList<QByteArray>{dataLine("A") + "\n\ndata: [\"B\"]\n\n" + dataLine("C") + "\n\ndata: [DONE]\n\n"}
            << ChatErrors::bedrock().malformedReply().message;
    }
    void aReplyThatDidNotFinishWholeFails() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, message);
        ChatStreamParser stream = parser();
        QCOMPARE(run(stream, chunks), State::failed);
        QCOMPARE(stream.error()->message, message);
        QVERIFY(stream.text().isEmpty());
    }

    // A server that holds the stream open after its terminator has still ended the reply.
    void theTerminatorEndsTheReplyBeforeItsBlankLine_data() {
        QTest::addColumn<QByteArray>("terminator");
        QTest::newRow("LF") << QByteArray("data: [DONE]\n");
        QTest::newRow("CRLF") << QByteArray("data: [DONE]\r\n");
        QTest::newRow("no space") << QByteArray("data:[DONE]\n");
        QTest::newRow("two spaces and a tab") << QByteArray("data:  [DONE]\t\n");
    }
    void theTerminatorEndsTheReplyBeforeItsBlankLine() {
        QFETCH(QByteArray, terminator);
        ChatStreamParser stream = parser();
        // Takes the state from feed() itself, since finish() could end the reply too and hide a
        // parser that was still waiting.
        QCOMPARE(stream.feed(dataLine("Done.") + "\n\n" + terminator), State::finished);
        QCOMPARE(stream.text(), QStringLiteral("Done."));
    }

    void aReplyPastItsTextBudgetFails() {
        ChatStreamParser stream = parser();
        const QByteArray piece = dataLine(QByteArray(1 << 16, 'p')) + "\n\n";
        State state = State::reading;
        qsizetype fed = 0;
        // The second condition ends the loop if the parser never fails, after letting it run more
        // than one piece past the budget.
        while (state == State::reading && fed <= chatjson::maxReplyChars + piece.size()) {
            state = stream.feed(piece);
            fed += 1 << 16;
        }
        QCOMPARE(state, State::failed);
        QCOMPARE(stream.error()->message, ChatErrors::bedrock().oversizedReply().message);
        QVERIFY(stream.text().isEmpty());
        // Guards the other side: a parser that fails while the text still fits the budget is too
        // strict.
        QVERIFY(fed > chatjson::maxReplyChars);
    }

    // Same input as the lone terminator row, but with the other endpoint's errors, so the sentence
    // must come from the set passed to the constructor.
    void aFailureNamesTheEndpointItParsesFor() {
        ChatStreamParser stream(QStringLiteral("anthropic/claude-opus-4-6"), ChatErrors::openRouter(), {});
        QCOMPARE(run(stream, {"data: [DONE]\n\n"}), State::failed);
        QCOMPARE(stream.error()->message, ChatErrors::openRouter().malformedReply().message);
    }

    void aFinishedReplyIsKeptWhole() {
        ChatStreamParser stream = parser();
        QCOMPARE(run(stream, {dataLine("\xEF\xBB\xBF"
                                       "Hi",
                                       ", \"finish_reason\": \"stop\"") +
                              "\n\ndata: [DONE]\n\n"}),
                 State::finished);
        // Only a mark at the start of the stream is dropped; one inside the content belongs to the
        // reply and stays.
        QCOMPARE(stream.text(), QStringLiteral("\uFEFFHi"));
    }

    // In these rows a leading slash, ./, ~/ or drive letter marks a path, of which only the last
    // segment is shown. A slash in the middle does not, so a vendor and model stay whole.
    void aModelReportedAsAPathShowsOnlyItsFileName_data() {
        QTest::addColumn<QByteArray>("model");
        QTest::addColumn<QString>("shown");
        QTest::newRow("model id") << QByteArray("claude-opus-4-6") << QStringLiteral("claude-opus-4-6");
        QTest::newRow("vendor and model") << QByteArray("anthropic/claude") << QStringLiteral("anthropic/claude");
        QTest::newRow("absolute path") << QByteArray("/home/drlee/models/qwen3-4b.gguf")
                                       << QStringLiteral("qwen3-4b.gguf");
        QTest::newRow("relative path") << QByteArray("./models/qwen3-4b.gguf") << QStringLiteral("qwen3-4b.gguf");
        QTest::newRow("home path") << QByteArray("~/qwen3-4b.gguf") << QStringLiteral("qwen3-4b.gguf");
        // C++ and JSON each undo one level of escaping, so the decoded name has single
        // backslashes.
        QTest::newRow("windows path") << QByteArray("C:\\\\Users\\\\lee\\\\m.gguf") << QStringLiteral("m.gguf");
        QTest::newRow("a folder only") << QByteArray("/models/") << QStringLiteral("claude-sonnet-4-6");
    }
    void aModelReportedAsAPathShowsOnlyItsFileName() {
        QFETCH(QByteArray, model);
        QFETCH(QString, shown);
        ChatStreamParser stream = parser();
        const QByteArray named =
            "data: {\"model\": \"" + model + "\", \"choices\": [{\"delta\": {\"content\": \"x\"}}]}";
        QCOMPARE(run(stream, {named + "\n\ndata: [DONE]\n\n"}), State::finished);
        QCOMPARE(stream.modelName(), shown);
    }
};

QTEST_GUILESS_MAIN(TestChatStreamParser)
#include "TestChatStreamParser.moc"
