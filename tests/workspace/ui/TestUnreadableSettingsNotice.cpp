// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsSaving.h"
#include "platform/ui/UnsavedChangeNotice.h"
#include "support/PipeHangGuard.h"
#include "support/UntrustedFiles.h"
#include "workspace/ui/UnreadableSettingsNotice.h"

#include <QJsonArray>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

using namespace vantrel;

class TestUnreadableSettingsNotice : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    QString file() const { return m_dir.filePath(QStringLiteral("Vantrel.conf")); }

private Q_SLOTS:
    void init() {
        QFile::remove(file());
        QFile::remove(file() + QStringLiteral(".unreadable"));
        test::makeUntrusted(test::UntrustedFile::pipe, file(), {}, Settings::maxFileBytes);
    }

    void theWindowSaysWhyAndReplacesTheFileOnlyWhenAsked() {
        test::PipeHangGuard guard(file());
        Settings settings(file());
        QVERIFY2(!guard.stop(), "the settings waited on the pipe");
        QWidget window;
        window.show();
        tellWhenTheSettingsDidNotRead(settings, &window);
        auto* box = window.findChild<QMessageBox*>(QStringLiteral("unreadableSettingsNotice"));
        QVERIFY(box);
        QTRY_VERIFY(box->isVisible());
        const QString text = box->informativeText();
        QVERIFY2(text.contains(file()) && text.contains(QStringLiteral("not a regular file")) &&
                     text.contains(file() + QStringLiteral(".unreadable")),
                 qPrintable(text));

        settings.setValue(u"kept", QStringLiteral("this session"));
        QVERIFY(!settings.sync());
        QCOMPARE(test::fileState(file()).section(QLatin1Char(' '), 0, 0), QStringLiteral("10000")); // still the pipe

        auto* replace = box->findChild<QPushButton*>(QStringLiteral("replaceUnreadableSettings"));
        QVERIFY(replace);
        replace->click();
        QCOMPARE(settings.readFailure(), std::nullopt);
        QCOMPARE(test::fileState(file() + QStringLiteral(".unreadable")).section(QLatin1Char(' '), 0, 0),
                 QStringLiteral("10000"));
        QCOMPARE(Settings(file()).stringValue(u"kept"), QStringLiteral("this session"));
    }

    void nothingIsShownWhenTheFileRead() {
        QFile::remove(file());
        Settings settings(file());
        QWidget window;
        tellWhenTheSettingsDidNotRead(settings, &window);
        QVERIFY(!window.findChild<QMessageBox*>());
    }

    void aTabsLineOffersTheReplacementInsteadOfARetry() {
        test::PipeHangGuard guard(file());
        Settings settings(file());
        QVERIFY2(!guard.stop(), "the settings waited on the pipe");
        SettingsSaving saving(settings);
        UnsavedChangeNotice notice(saving);
        saving.write(u"prompts.v1", QJsonDocument(QJsonArray{QStringLiteral("mine")}));
        QVERIFY(!notice.isHidden());
        QVERIFY2(notice.text()->text().contains(file()), qPrintable(notice.text()->text()));
        QCOMPARE(notice.retryButton()->text(), UnsavedChangeNotice::replaceButtonText());
        notice.retryButton()->click();
        QVERIFY(notice.isHidden());
        QCOMPARE(settings.readFailure(), std::nullopt);
        QCOMPARE(Settings(file()).stringValue(u"prompts.v1"), QStringLiteral("[\"mine\"]"));
    }
};

QTEST_MAIN(TestUnreadableSettingsNotice)
#include "TestUnreadableSettingsNotice.moc"
