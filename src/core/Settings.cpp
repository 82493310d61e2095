// SPDX-License-Identifier: GPL-3.0-or-later
#include "core/Settings.h"

#include "core/FolderProblem.h"
#include "core/Log.h"
#include "core/RegularFile.h"
#include "core/SaveFailureText.h"
#include "core/SaveTemporaries.h"

#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStorageInfo>

#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace vantrel {

namespace {

/// Why the settings file could not be written, as far as its folder and disk tell: QSettings reports no error code.
QString writeFailureText(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    int code = 0;
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0) {
        code = errno; // EROFS for a read-only disk, or a folder that is not the clinician's to write
    } else {
        const QStorageInfo disk(folder);
        // A write that failed with this little room left most likely ran out of it.
        constexpr qint64 nearlyFull = 1024 * 1024;
        if (disk.isValid() && disk.bytesAvailable() < nearlyFull)
            code = ENOSPC;
    }
    return saveFailureText(QStringLiteral("Your settings"), folder, code);
}

/// Makes the folder of the settings file when it is missing (a first launch), private to the user as the
/// application's other folders are: the writer lock and QSettings' own save both need it.
void makeFolder(const QString& filePath) {
    const QString folder = QFileInfo(filePath).absolutePath();
    if (QFileInfo::exists(folder))
        return;
    QDir().mkpath(QFileInfo(folder).absolutePath());
    if (::mkdir(QFile::encodeName(folder).constData(), 0700) != 0 && errno != EEXIST)
        qCWarning(lcSettings) << "the settings folder could not be made:" << qt_error_string(errno);
}

QString unreadableText(const QString& filePath, const QString& cause) {
    return QStringLiteral("Your settings file (%1) could not be read: %2.").arg(filePath, cause);
}

} // namespace

Settings& Settings::shared() {
    // Never destroyed: stores may still write settings while static objects are torn down.
    static Settings* instance = new Settings(defaultFilePath());
    return *instance;
}

Settings::Settings(const QString& filePath, QObject* parent) : QObject(parent), m_path(filePath) {
    makeFolder(filePath);
    m_folderFailure = folderProblem(QStringLiteral("Your settings"), QFileInfo(filePath).absolutePath());
    if (m_folderFailure)
        qCWarning(lcSettings) << "the settings folder cannot be used, so nothing is saved:" << *m_folderFailure;
    (void)becomeWriter();
    // A file that cannot be there (its folder is a file, or a link to nothing) is no file to keep or replace.
    if (const std::optional<QString> problem = fileProblem();
        problem && !(m_folderFailure && !QFileInfo::exists(m_path))) {
        qCWarning(lcSettings) << "the settings file cannot be read, so saving is paused:" << *problem;
        m_readFailure = unreadableText(m_path, *problem);
        return;
    }
    openFile();
}

QString Settings::defaultFilePath() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        base = QDir::homePath() + QStringLiteral("/.config");
    return base + QStringLiteral("/Vantrel/Vantrel.conf");
}

Settings::~Settings() {
    // Its last flush would read, or write over, a file that turned unreadable: its changes stay unsaved.
    if (m_settings && fileProblem())
        (void)m_settings.release();
}

void Settings::openFile() {
    m_settings = std::make_unique<QSettings>(m_path, QSettings::IniFormat);
    m_settings->installEventFilter(this);
}

std::optional<QString> Settings::fileProblem() const { return RegularFile::check(m_path, maxFileBytes).readError; }

bool Settings::becomeWriter() {
    // QSettings takes "<file>.lock" itself for every sync (a QLockFile): the writer's lock has a name of its own.
    const QString lockBase = m_path + QStringLiteral(".writer");
    const std::optional<WriterLock::Refusal> refused = m_writerLock.tryTake(lockBase);
    if (!refused) {
        // As the one writer, before anything is written: what is there now was left by a killed save.
        if (const int removed = removeStaleSaveTemporaries(m_path))
            qCInfo(lcSettings) << "removed" << removed << "temporary files of an interrupted save of the settings";
        return true;
    }
    // Only another holder makes the documents read-only for good; a lock file that could not be opened may open
    // at the next write, once the folder is fixed.
    m_mayTakeLockLater = !refused->heldElsewhere;
    const QFileInfo lockFile(WriterLock::lockPath(lockBase));
    if (!m_documentsNotice) {
        if (refused->heldElsewhere)
            qCInfo(lcSettings) << "the settings' lists are saved by another process; kept here unsaved";
        else
            qCWarning(lcSettings) << "the settings' writer lock could not be opened, so the lists are kept unsaved "
                                     "until it can be:"
                                  << refused->reason;
    }
    m_documentsNotice =
        m_folderFailure && !refused->heldElsewhere ? *m_folderFailure
        : refused->heldElsewhere
            ? QStringLiteral("Your prompts, actions, text replacements, voice commands and profile are open in "
                             "another Vantrel window; changes to them here are not saved. Make them in that window, "
                             "or quit both and open Vantrel again.")
            : QStringLiteral("Changes to your prompts, actions, text replacements, voice commands and profile are "
                             "not saved yet: %1 in the folder %2 could not be opened (%3). Check that the folder is "
                             "yours and writable.")
                  .arg(lockFile.fileName(), lockFile.absolutePath(), refused->reason);
    return false;
}

void Settings::takeLockLater() {
    if (m_writerLock.isHeld() || !m_mayTakeLockLater || !becomeWriter())
        return;
    qCInfo(lcSettings) << "the settings' writer lock was taken; the lists kept unsaved are saved now";
    m_mayTakeLockLater = false;
    m_documentsNotice.reset();
    const QVariantMap held = std::exchange(m_heldDocuments, {});
    for (auto document = held.cbegin(); document != held.cend(); ++document)
        store(document.key(), document.value());
}

bool Settings::eventFilter(QObject* watched, QEvent* event) {
    // QSettings' own lazy write reads the file again when it changed: only while it may be read.
    if (watched == m_settings.get() && event->type() == QEvent::UpdateRequest) {
        if (fileProblem())
            return true; // the changes stay pending for the next sync(), which says why they are not saved
        // While a failed write is reported, this one reports too, so the report goes once a write succeeds.
        // Queued: sync() may replace the object this event is for.
        if (m_writeFailure) {
            QMetaObject::invokeMethod(
                this, [this] { sync(); }, Qt::QueuedConnection);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

QVariant Settings::stored(const QString& key) const {
    if (const auto held = m_heldDocuments.constFind(key); held != m_heldDocuments.cend())
        return held.value();
    return m_settings ? m_settings->value(key) : m_unsaved.value(key);
}

bool Settings::isStored(const QString& key) const {
    return m_heldDocuments.contains(key) || (m_settings ? m_settings->contains(key) : m_unsaved.contains(key));
}

void Settings::store(const QString& key, const QVariant& value) const {
    if (m_settings)
        m_settings->setValue(key, value);
    else
        m_unsaved.insert(key, value);
}

void Settings::erase(const QString& key) {
    if (m_settings)
        m_settings->remove(key);
    else
        m_unsaved.remove(key);
}

bool Settings::contains(QAnyStringView key) const { return isStored(key.toString()); }

bool Settings::value(const SettingsKey<bool>& key) const {
    const QVariant value = stored(key.name);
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
    const int value = stored(key.name).toString().trimmed().toInt(&ok);
    return ok ? value : key.fallback;
}

double Settings::value(const SettingsKey<double>& key) const {
    bool ok = false;
    // QString::toDouble reads the C locale's full stop whatever the user's locale is.
    const double value = stored(key.name).toString().trimmed().toDouble(&ok);
    return ok ? value : key.fallback;
}

QString Settings::value(const TextSettingsKey& key) const { return optionalString(key.name).value_or(key.fallback); }

QString Settings::stringValue(QAnyStringView key) const { return optionalString(key).value_or(QString()); }

std::optional<QString> Settings::optionalString(QAnyStringView key) const {
    const QVariant value = stored(key.toString());
    if (!value.isValid() || !value.canConvert<QString>())
        return std::nullopt;
    return value.toString();
}

void Settings::setValue(QAnyStringView key, const QVariant& value) {
    const QString name = key.toString();
    const QVariant old = stored(name);
    // Compare as stored text: an INI round trip turns every value into a string.
    if (old.isValid() && old.toString() == value.toString())
        return;
    store(name, value);
    Q_EMIT changed(name);
}

void Settings::remove(QAnyStringView key) {
    const QString name = key.toString();
    if (!isStored(name))
        return;
    erase(name);
    Q_EMIT changed(name);
}

void Settings::writeJson(QAnyStringView key, const QJsonDocument& document) {
    const QString text = QString::fromUtf8(document.toJson(QJsonDocument::Compact));
    const QString name = key.toString();
    if (m_writerLock.isHeld())
        return setValue(name, text);
    if (stored(name).toString() == text)
        return;
    m_heldDocuments.insert(name, text);
    Q_EMIT changed(name);
}

bool Settings::sync() {
    if (m_readFailure)
        return reportWrite(QStringLiteral("Your settings are not being saved, so that nothing is written over %1, "
                                          "which could not be read.")
                               .arg(m_path));
    if (const std::optional<QString> problem = fileProblem()) {
        // A file that cannot be there for its folder is no file to blame.
        const std::optional<QString> folder =
            QFileInfo::exists(m_path)
                ? std::nullopt
                : folderProblem(QStringLiteral("Your settings"), QFileInfo(m_path).absolutePath());
        return reportWrite(folder.value_or(
            QStringLiteral("Your settings could not be saved: %1 could not be read (%2).").arg(m_path, *problem)));
    }
    // QSettings keeps its first error for good, a lazy write's included. A fresh object over the same file
    // shares the changes still pending (Qt keeps one state per file and process) and starts without one, so
    // this sync reports on itself.
    if (m_settings->status() == QSettings::AccessError)
        openFile();
    takeLockLater();
    m_settings->sync();
    // A format error is the file's reading, not this write's.
    std::optional<QString> failure;
    if (m_settings->status() == QSettings::AccessError) {
        qCWarning(lcSettings) << "the settings could not be written to disk";
        failure = folderProblem(QStringLiteral("Your settings"), QFileInfo(m_path).absolutePath())
                      .value_or(writeFailureText(m_settings->fileName()));
    } else if (!m_heldDocuments.isEmpty()) {
        failure = m_documentsNotice;
    }
    return reportWrite(failure);
}

bool Settings::reportWrite(const std::optional<QString>& failure) {
    if (m_writeFailure != failure) {
        m_writeFailure = failure;
        Q_EMIT writeFailureChanged();
    }
    return !failure;
}

QString Settings::fileName() const { return m_settings ? m_settings->fileName() : m_path; }

QString Settings::unreadableFileAside() const {
    const QString base = m_path + QStringLiteral(".unreadable");
    QString aside = base;
    // Taken is any name there, a link that leads nowhere included: the move must not replace it.
    struct stat status {};
    for (int copy = 2; ::lstat(QFile::encodeName(aside).constData(), &status) == 0; ++copy)
        aside = base + QLatin1Char('.') + QString::number(copy);
    return aside;
}

bool Settings::replaceUnreadableFile() {
    if (!m_readFailure)
        return true;
    const QString aside = unreadableFileAside();
    // A move, not a copy: whatever the file is (a pipe, another user's, too large), it stays as it was.
    if (::rename(QFile::encodeName(m_path).constData(), QFile::encodeName(aside).constData()) != 0 && errno != ENOENT) {
        qCWarning(lcSettings) << "the unreadable settings file could not be moved aside:" << qt_error_string(errno);
        return false;
    }
    qCInfo(lcSettings) << "the unreadable settings file was moved aside; saving resumes";
    openFile();
    for (auto value = m_unsaved.cbegin(); value != m_unsaved.cend(); ++value)
        m_settings->setValue(value.key(), value.value());
    m_unsaved.clear();
    m_readFailure.reset();
    Q_EMIT readFailureChanged();
    sync();
    return true;
}

std::optional<QByteArray> Settings::rawText(QAnyStringView key) const {
    const QVariant value = stored(key.toString());
    if (!value.isValid())
        return std::nullopt;
    return value.toString().toUtf8();
}

void Settings::keepAside(QAnyStringView key, const QByteArray& text) const {
    const QString base = key.toString() + QStringLiteral(".unreadable");
    QString asideKey = base;
    // The first free number, unless this very text is already kept under one of them.
    for (int copy = 2; isStored(asideKey); ++copy) {
        if (stored(asideKey).toString().toUtf8() == text)
            break;
        asideKey = base + QLatin1Char('.') + QString::number(copy);
    }
    if (!isStored(asideKey))
        store(asideKey, QString::fromUtf8(text));
    qCWarning(lcSettings) << "stored list" << key.toString() << "could not be read; kept aside under" << asideKey;
    if (!m_keptAside.contains(asideKey))
        m_keptAside.append(asideKey);
    Q_EMIT listUnreadable(key.toString(), asideKey);
}

} // namespace vantrel
