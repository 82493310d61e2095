// SPDX-License-Identifier: GPL-3.0-or-later
#include "store/ItemReplacement.h"

#include <QTest>

using namespace vantrel;

namespace {

/// One account's items as a keyring holds them, refusing the calls named in `refused` ("text#2": the second
/// text write). A reader finds the text item first, as the keyring library looks it up first.
struct ScriptedKeyring {
    struct Item {
        // The flag stands for an item's attributes: a text item and a bytes item can exist side by
        // side for the one account.
        QByteArray value;
        bool asBytes = false;
    };

    QList<Item> items;
    QStringList refused;
    // Refused calls are logged too, so a test can check the whole sequence that was attempted.
    QStringList calls;
    QHash<QString, int> counts;

    // Logs the call, then counts it under its own name, starting from 1. With "text#2" refused,
    // the first text write looks up "text#1" and passes, the second looks up "text#2" and fails;
    // calls of other names do not shift the count.
    bool answer(const QString& call) {
        calls.append(call);
        return !refused.contains(call + QLatin1Char('#') + QString::number(++counts[call]));
    }

    // The outer loop makes a text item win over a bytes item whatever their order in the list. The
    // search is not logged, so a test can use it afterwards without changing the recorded calls.
    std::optional<QByteArray> find() const {
        for (bool asBytes : {false, true})
            for (const Item& item : items)
                if (item.asBytes == asBytes)
                    return item.value;
        return std::nullopt;
    }

    // A refused write leaves the items as they were. An accepted one adds a second item when only
    // the other kind is stored.
    bool write(const QByteArray& value, bool asBytes) {
        if (!answer(QLatin1String(asBytes ? "bytes" : "text")))
            return false;
        // Replaces only an item of the same attributes.
        for (Item& item : items)
            if (item.asBytes == asBytes) {
                item.value = value;
                return true;
            }
        items.append({value, asBytes});
        return true;
    }

    // The callbacks capture this keyring by pointer, so it must outlive the returned object.
    ItemCalls itemCalls() {
        return ItemCalls{
            [this] {
                // Logged directly rather than through answer(), so a read cannot be refused.
                calls.append(QStringLiteral("read"));
                return find();
            },
            [this](const QByteArray& text) { return write(text, false); },
            [this](const QByteArray& bytes) { return write(bytes, true); },
            [this] {
                if (!answer(QStringLiteral("remove")))
                    return false;
                // Removal takes items of both kinds, which is how an old bytes item disappears.
                items.clear();
                return true;
            },
        };
    }
};

} // namespace

// The order of keyring calls that replaces an item, against a keyring that refuses chosen calls.
class TestItemReplacement : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void replacesOrPutsTheOldValueBack_data() {
        QTest::addColumn<QString>("stored"); // null: nothing stored
        QTest::addColumn<bool>("storedAsBytes");
        QTest::addColumn<QStringList>("refused");
        QTest::addColumn<bool>("replaced");
        QTest::addColumn<QString>("found"); // what a reader finds afterwards; null: nothing
        QTest::addColumn<int>("items");
        QTest::addColumn<QString>("calls");
        // A null string means nothing stored or found; the test checks isNull(), so an empty
        // string would not do.
        const QString none;
        QTest::newRow("nothing stored") << none << false << QStringList() << true << "new" << 1 << "read text";
        // The new text is written before the removal and again after it, because the removal
        // deletes the fresh item along with the old one.
        QTest::newRow("a text item") << "old" << false << QStringList() << true << "new" << 1
                                     << "read text remove text";
        QTest::newRow("an item of other attributes goes")
            << "old" << true << QStringList() << true << "new" << 1 << "read text remove text";
        QTest::newRow("first write refused: nothing deleted")
            << "old" << false << QStringList{"text#1"} << false << "old" << 1 << "read text";
        // The old bytes item stays beside the new text, hence two items. It still counts as
        // replaced because a reader finds the text first.
        QTest::newRow("removal refused: the written text is found")
            << "old" << true << QStringList{"remove#1"} << true << "new" << 2 << "read text remove";
        // The old value comes back through the bytes call even though it was a text item; the
        // value survives, its kind does not.
        QTest::newRow("second write refused: the old value is put back")
            << "old" << false << QStringList{"text#2"} << false << "old" << 1 << "read text remove text bytes";
        // The one case that ends with nothing stored: the removal succeeded and both later writes
        // were refused.
        QTest::newRow("put back refused too") << "old" << false << QStringList{"text#2", "bytes#1"} << false << none
                                              << 0 << "read text remove text bytes";
    }

    void replacesOrPutsTheOldValueBack() {
        QFETCH(QString, stored);
        QFETCH(bool, storedAsBytes);
        QFETCH(QStringList, refused);
        QFETCH(bool, replaced);
        QFETCH(QString, found);
        QFETCH(int, items);
        QFETCH(QString, calls);
        ScriptedKeyring keyring;
        // The item is placed directly in the list, so the setup adds nothing to the log or the
        // counts.
        if (!stored.isNull())
            keyring.items.append({stored.toUtf8(), storedAsBytes});
        keyring.refused = refused;

        QCOMPARE(replaceItem(keyring.itemCalls(), "new"), replaced);
        QCOMPARE(keyring.find(), found.isNull() ? std::nullopt : std::optional<QByteArray>(found.toUtf8()));
        QCOMPARE(keyring.items.size(), items);
        QCOMPARE(keyring.calls.join(QLatin1Char(' ')), calls);
    }
};

QTEST_GUILESS_MAIN(TestItemReplacement)
#include "TestItemReplacement.moc"
