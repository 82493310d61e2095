// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"
#include "core/SettingsKeys.h"
#include "settings/AppearanceSettings.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <limits>

using namespace vantrel;

/// The Appearance tab's readings of stored values, whatever was written there, and its reset.
class TestAppearanceSettings : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Raised before each use, so the first file is 1.conf.
    int m_files = 0;
    // Each call names another file, so a test or data row never reads what an earlier one stored.
    QString nextFile() { return m_dir.filePath(QString::number(++m_files) + QStringLiteral(".conf")); }

private Q_SLOTS:
    // One stored size is read in three ways: the label drops the fraction, the slider rounds and
    // stays within 11 to 28, and the preview keeps usable sizes even beyond the slider. The later
    // rows cover values that have no sensible size.
    void sizeReadings_data() {
        QTest::addColumn<double>("stored");
        QTest::addColumn<QString>("label");
        QTest::addColumn<int>("slider");
        QTest::addColumn<double>("preview");
        const double inf = std::numeric_limits<double>::infinity();
        QTest::newRow("default") << 15.0 << "15 pt" << 15 << 15.0;
        // 15.9 is labelled 15 but puts the slider at 16, while the preview uses the exact value.
        QTest::newRow("fraction dropped, slider rounds") << 15.9 << "15 pt" << 16 << 15.9;
        QTest::newRow("above the slider") << 40.0 << "40 pt" << 28 << 40.0;
        QTest::newRow("below the slider") << 2.0 << "2 pt" << 11 << 2.0;
        // The fraction is dropped towards zero, so the label says -3 and not -4. A negative size
        // cannot be drawn, so the preview takes the slider's minimum.
        QTest::newRow("negative") << -3.7 << "-3 pt" << 11 << 11.0;
        // Dropping the fraction still gives the largest 32-bit integer, so the label shows it;
        // rounding up would not fit any more.
        QTest::newRow("largest integer") << 2147483647.5 << "2147483647 pt" << 28 << 28.0;
        // The first value that no int can hold. Converting it would be undefined in C++, so the
        // label gives the nearest slider limit instead.
        QTest::newRow("beyond the integers") << 2147483648.0 << "28 pt" << 28 << 28.0;
        QTest::newRow("huge") << 1e300 << "28 pt" << 28 << 28.0;
        QTest::newRow("huge negative") << -1e300 << "11 pt" << 11 << 11.0;
        QTest::newRow("infinity") << inf << "28 pt" << 28 << 28.0;
        QTest::newRow("minus infinity") << -inf << "11 pt" << 11 << 11.0;
        // NaN is neither above nor below a limit, so it is handled as the default of 15 and not as
        // an end of the range.
        QTest::newRow("NaN") << std::numeric_limits<double>::quiet_NaN() << "15 pt" << 15 << 15.0;
    }
    void sizeReadings() {
        QFETCH(double, stored);
        QFETCH(QString, label);
        QFETCH(int, slider);
        QFETCH(double, preview);
        QCOMPARE(AppearanceSettings::sizeLabel(stored), label);
        QCOMPARE(AppearanceSettings::sliderSize(stored), slider);
        QCOMPARE(AppearanceSettings::previewSize(stored), preview);
    }

    void storedTextsReadAsSizes_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("label");
        QTest::newRow("written by the slider") << "20"
                                               << "20 pt";
        QTest::newRow("fraction") << "15.9"
                                  << "15 pt";
        QTest::newRow("nan") << "nan"
                             << "15 pt";
        QTest::newRow("inf") << "inf"
                             << "28 pt";
        QTest::newRow("1e300") << "1e300"
                               << "28 pt";
        QTest::newRow("not a number") << "large"
                                      << "15 pt";
    }
    void storedTextsReadAsSizes() {
        QFETCH(QString, text);
        QFETCH(QString, label);
        Settings settings(nextFile());
        // Stored as text, as it may stand in a settings file, so parsing and the size readings are
        // tested together. Text that is no number gives the default, while "nan" and "inf" follow
        // the rows for those values.
        settings.setValue(SettingsKeys::dictationFontSize, text);
        QCOMPARE(AppearanceSettings::sizeLabel(AppearanceSettings(settings).fontSize()), label);
    }

    void designRowOfStoredText() {
        Settings settings(nextFile());
        AppearanceSettings appearance(settings);
        QCOMPARE(appearance.designRow(), 0);                            // nothing stored: System
        QVERIFY(!settings.contains(SettingsKeys::dictationFontDesign)); // reading wrote nothing
        appearance.setFontDesignRaw(QStringLiteral("serif"));
        QCOMPARE(appearance.designRow(), 3);
        // Design names are compared with their case. "Serif" matches no row, so the result is -1,
        // meaning no selection, instead of falling back to row 0.
        appearance.setFontDesignRaw(QStringLiteral("Serif"));
        QCOMPARE(appearance.designRow(), -1);
        QCOMPARE(appearance.fontDesignRaw(), QStringLiteral("Serif")); // kept as written
    }

    void resetWritesOnlyFontAndSize() {
        Settings settings(nextFile());
        AppearanceSettings appearance(settings);
        // All three settings are moved away first, so the reset has something to change and the
        // line number setting can show that it is left alone.
        appearance.setFontDesignRaw(QStringLiteral("monospaced"));
        appearance.setFontSize(22);
        appearance.setShowLineNumbers(true);
        // Created after the setup writes, so it holds only the keys written by the reset.
        QSignalSpy changes(&settings, &Settings::changed);
        appearance.resetToDefaults();
        QStringList keys;
        for (const QList<QVariant>& change : changes)
            keys.append(change.first().toString());
        // Sorted so that the order in which the reset writes does not matter. The expected list
        // puts the design key first, so the comparison relies on its name sorting before that of
        // the size key.
        keys.sort();
        QCOMPARE(keys, (QStringList{QString(SettingsKeys::dictationFontDesign.name),
                                    QString(SettingsKeys::dictationFontSize.name)}));
        QCOMPARE(settings.stringValue(SettingsKeys::dictationFontDesign.name), QStringLiteral("system"));
        // Read with a fallback of 0 instead of the key's own default, so 15.0 can only come from a
        // value that was really written.
        QCOMPARE(settings.value(SettingsKey<double>{SettingsKeys::dictationFontSize.name, 0}), 15.0);
        QVERIFY(appearance.showLineNumbers());
    }
};

QTEST_GUILESS_MAIN(TestAppearanceSettings)
#include "TestAppearanceSettings.moc"
