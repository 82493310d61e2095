// SPDX-License-Identifier: GPL-3.0-or-later
#include "resources/AppIconLocator.h"
#include "workspace/ui/DrugListNotice.h"

#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTest>
#include <QWidget>

using namespace vantrel;

// Puts a partly usable drug list on disk and checks that the window given to the notice gets a
// message box about it. The list sits in the application's support directory, so cleanup() removes
// both it and its ".unreadable" companion after each test.
class TestDrugListNotice : public QObject {
    Q_OBJECT

    static QString listPath() { return appSupportDirectory() + QStringLiteral("/drug-lexicon.json"); }
    static void writeList(const QByteArray& json) {
        QVERIFY(QDir().mkpath(appSupportDirectory()));
        // The QFile closes when the helper returns, so the list is written out before the notice
        // code looks at it.
        QFile file(listPath());
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(json);
    }

private Q_SLOTS:
    void cleanup() {
        QFile::remove(listPath());
        QFile::remove(listPath() + QStringLiteral(".unreadable"));
    }

    void aListThatDidNotReadWholeIsToldInTheWindow() {
        // Two of the three entries are strings and one is a number, hence "the 2 names" expected
        // below.
        writeList(R"(["Zapvex", 3, "Qolmab"])");
        QWidget window;
        window.show();
        tellWhenTheDrugListDidNotRead(&window);
        QMessageBox* box = nullptr;
        // The lookup is repeated until the box exists, as it may come after the call has returned.
        QTRY_VERIFY((box = window.findChild<QMessageBox*>(QStringLiteral("drugListNotice"))));
        QTRY_VERIFY(box->isVisible());
        QVERIFY2(box->informativeText().contains(QStringLiteral("against the 2 names that could")),
                 qPrintable(box->informativeText()));
        QVERIFY(box->informativeText().contains(listPath() + QStringLiteral(".unreadable")));
    }
};

QTEST_MAIN(TestDrugListNotice)
#include "TestDrugListNotice.moc"
