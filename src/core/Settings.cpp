// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"

#include "core/Log.h"
#include "core/SaveTemporaries.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

namespace vantrel {

namespace {

/// Why the settings file could not be written, as far as its disk tells.
QString writeFailureText(const QString& filePath) {
    const QStorageInfo disk(QFileInfo(filePath).absolutePath());
    // A write that failed with this little room left most likely ran out of it.
    constexpr qint64 nearlyFull = 1024 * 1024;
    if (disk.isValid() && disk.isReadOnly())
        return QStringLiteral("Your settings could not be saved: the disk holding them (%1) takes no changes.")
            .arg(disk.rootPath());
    if (disk.isValid() && disk.bytesAvailable() < nearlyFull)
        return QStringLiteral("Your settings could not be saved: the disk holding them (%1) is full.")
            .arg(disk.rootPath());
    return QStringLiteral("Your settings could not be saved: %1 could not be written.").arg(filePath);
}

} // namespace

Settings& Settings::shared() {
    // Never destroyed: stores may still write settings while static objects are torn down.
    static Settings* instance = new Settings(defaultFilePath());
    return *instance;
}

Settings::Settings(const QString& filePath, QObject* parent)
    : QObject(parent), m_settings(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {
    // Before this object writes anything: what is there now was left by a save that was killed.
    if (const int removed = removeStaleSaveTemporaries(filePath))
        qCInfo(lcSettings) << "removed" << removed << "temporary files of an interrupted save of the settings";
}

QString Settings::defaultFilePath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Vantrel/Vantrel.conf");
}

Settings::~Settings() = default;

bool Settings::contains(QAnyStringView key) const { return m_settings->contains(key.toString()); }

bool Settings::value(const SettingsKey<bool>& key) const {
    const QVariant value = m_settings->value(key.name);
    if (!value.isValid())
        return key.fallback;
    // INI files hold text: accept the spellings QSettings itself writes, nothing looser.
    const QString text = value.toString().trimmed().toLower();
    if (text == u"true" || text == u"1")
        return true;
    if (text == u"false" || text == u"0")
        return false;
    return key.fallback;
}

int Settings::value(const SettingsKey<int>& key) const {
    bool ok = false;
    const int value = m_settings->value(key.name).toString().trimmed().toInt(&ok);
    return ok ? value : key.fallback;
}

double Settings::value(const SettingsKey<double>& key) const {
    bool ok = false;
    // QString::toDouble reads the C locale's full stop whatever the user's locale is.
    const double value = m_settings->value(key.name).toString().trimmed().toDouble(&ok);
    return ok ? value : key.fallback;
}

QString Settings::value(const TextSettingsKey& key) const { return optionalString(key.name).value_or(key.fallback); }

QString Settings::stringValue(QAnyStringView key) const { return optionalString(key).value_or(QString()); }

std::optional<QString> Settings::optionalString(QAnyStringView key) const {
    const QVariant value = m_settings->value(key.toString());
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

void Settings::setValue(QAnyStringView key, const QVariant& value) {
    const QString name = key.toString();
    const QVariant old = m_settings->value(name);
    // Compare as stored text: an INI round trip turns every value into a string.
    if (old.isValid() && old.toString() == value.toString())
        return;
    m_settings->setValue(name, value);
    Q_EMIT changed(name);
}

void Settings::remove(QAnyStringView key) {
    const QString name = key.toString();
    if (!m_settings->contains(name))
        return;
    m_settings->remove(name);
    Q_EMIT changed(name);
}

void Settings::writeJson(QAnyStringView key, const QJsonDocument& document) {
    setValue(key, QString::fromUtf8(document.toJson(QJsonDocument::Compact)));
}

bool Settings::sync() {
    // QSettings keeps its first error for good, a lazy write's included. A fresh object over the same file
    // shares the changes still pending (Qt keeps one state per file and process) and starts without one, so
    // this sync reports on itself.
    if (m_settings->status() == QSettings::AccessError)
        m_settings = std::make_unique<QSettings>(m_settings->fileName(), QSettings::IniFormat);
    m_settings->sync();
    // A format error is the file's reading, not this write's.
    std::optional<QString> failure;
    if (m_settings->status() == QSettings::AccessError) {
        qCWarning(lcSettings) << "the settings could not be written to disk";
        failure = writeFailureText(m_settings->fileName());
    }
    if (m_writeFailure != failure) {
        m_writeFailure = failure;
        Q_EMIT writeFailureChanged();
    }
    return !failure;
}

QString Settings::fileName() const { return m_settings->fileName(); }

std::optional<QByteArray> Settings::rawText(QAnyStringView key) const {
    const QVariant value = m_settings->value(key.toString());
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toUtf8();
}

void Settings::keepAside(QAnyStringView key, const QByteArray& text) const {
    const QString base = key.toString() + QStringLiteral(".unreadable");
    QString asideKey = base;
    // The first free number, unless this very text is already kept under one of them.
    for (int copy = 2; m_settings->contains(asideKey); ++copy) {
        if (m_settings->value(asideKey).toString().toUtf8() == text)
            break;
        asideKey = base + QLatin1Char('.') + QString::number(copy);
    }
    if (!m_settings->contains(asideKey))
        m_settings->setValue(asideKey, QString::fromUtf8(text));
    qCWarning(lcSettings) << "stored list" << key.toString() << "could not be read; kept aside under" << asideKey;
    if (!m_keptAside.contains(asideKey))
        m_keptAside.append(asideKey);
    Q_EMIT listUnreadable(key.toString(), asideKey);
}

} // namespace vantrel
