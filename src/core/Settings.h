// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/SettingsKeys.h"
#include "core/WriterLock.h"

#include <QAnyStringView>
#include <QJsonDocument>
#include <QObject>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>

#include <functional>
#include <memory>
#include <optional>

namespace vantrel {

/**
 * The user defaults: one QSettings file (INI format) under the user's config folder, keyed by the names in
 * SettingsKeys. A missing value, or one that cannot be read as its key's type, reads as the key's default.
 * Setting a value equal to the stored one does not notify.
 *
 * Lists are stored as JSON text under their ".v1" keys (readJsonList / writeJson). A stored list that fails
 * to decode is left untouched, copied aside under "<key>.unreadable" and reported through listUnreadable(),
 * so a fall-back to built-in defaults never destroys the user's data. Each different unreadable text gets a
 * copy of its own ("<key>.unreadable", "<key>.unreadable.2", …): a later failure never replaces an earlier one.
 *
 * Writes reach the disk lazily, or at once through sync(), which reports a disk that refused them; while
 * a refusal is reported, the lazy writes go through sync() too, so the report ends with the write that succeeds.
 *
 * The file is read only when it is a trusted regular file of at most maxFileBytes (RegularFile), checked
 * before it is first read and before every write (QSettings reads it again when it changed): a pipe in its
 * place would hold the window for ever. One that is there but cannot be read (a pipe, another user's, no
 * permission to read it, too large) pauses saving: the settings start from the defaults and work for this
 * session, readFailure() says why, and nothing is written over the file until replaceUnreadableFile().
 *
 * One writer of the stored documents (the lists and records written with writeJson): each is one key, so two
 * processes writing the same list would each replace the other's whole list. These settings take a WriterLock
 * ("<file>.writer.lock") when made, making the file's folder first when it is missing (a first launch). An
 * object that another holder keeps from it (another process, or another Settings over the same file) keeps the
 * documents it writes in memory for its whole life, and every sync() says why (writeFailure()). It never takes
 * the lock later: its stores were read before the other writer's changes, so anything it wrote then could
 * replace them. A lock file that could not be opened (a folder that is not writable) is tried again at every
 * sync(), which then writes the documents held meanwhile. Single values are not locked: QSettings writes only
 * the keys this process changed.
 *
 * Thread safety: use from the GUI thread only; notifications are emitted synchronously by the setter.
 */
class Settings : public QObject {
    Q_OBJECT

public:
    /// The application's settings, made on first use.
    static Settings& shared();
    /// The file the application's settings live in: "Vantrel/Vantrel.conf" in the user's config folder.
    static QString defaultFilePath();

    /// The largest settings file that is read: far above any real one (they hold a few lists of text).
    static constexpr qint64 maxFileBytes = 32 * 1024 * 1024;

    /// Settings kept in the INI file at `filePath` (tests, tools).
    explicit Settings(const QString& filePath, QObject* parent = nullptr);
    ~Settings() override;

    bool contains(QAnyStringView key) const;
    template <class T>
    bool contains(const SettingsKey<T>& key) const {
        return contains(key.name);
    }

    /// The value stored under `key`, or its default.
    bool value(const SettingsKey<bool>& key) const;
    int value(const SettingsKey<int>& key) const;
    double value(const SettingsKey<double>& key) const;
    QString value(const TextSettingsKey& key) const;

    /// The text stored under `key` as it is (empty, or none, when there is none): stored documents, raw reads.
    QString stringValue(QAnyStringView key) const;
    std::optional<QString> optionalString(QAnyStringView key) const;

    /// Stores `value` and emits changed(key), unless the stored value is already equal.
    void setValue(QAnyStringView key, const QVariant& value);
    template <class T>
    void setValue(const SettingsKey<T>& key, const QVariant& value) {
        setValue(key.name, value);
    }
    /// Removes the key; emits changed(key) when it was present.
    void remove(QAnyStringView key);
    template <class T>
    void remove(const SettingsKey<T>& key) {
        remove(key.name);
    }

    /// Writes `document` as compact JSON text under `key`; held in memory while another writer has the documents.
    void writeJson(QAnyStringView key, const QJsonDocument& document);

    /// Whether the documents written here stay in memory for good: another writer held them when it was made.
    bool documentsReadOnly() const { return !m_writerLock.isHeld() && !m_mayTakeLockLater; }

    /// Outcome of reading a stored JSON list.
    template <class T>
    struct StoredList {
        enum class Status { loaded, missing, unreadable };
        Status status = Status::missing;
        T value;
    };

    /**
     * Reads the JSON text under `key` and decodes it with `decode`, which returns no value when the
     * document is not acceptable. Missing key: `fallback`, status missing. Undecodable: `fallback`,
     * status unreadable, the text copied aside and listUnreadable(key) emitted.
     */
    template <class T>
    StoredList<T> readJsonList(QAnyStringView key, const std::function<std::optional<T>(const QJsonDocument&)>& decode,
                               T fallback) const {
        const std::optional<QByteArray> text = rawText(key);
        if (!text)
            return {StoredList<T>::Status::missing, std::move(fallback)};
        QJsonParseError parseError{};
        const QJsonDocument document = QJsonDocument::fromJson(*text, &parseError);
        if (parseError.error == QJsonParseError::NoError) {
            if (std::optional<T> decoded = decode(document))
                return {StoredList<T>::Status::loaded, std::move(*decoded)};
        }
        keepAside(key, *text);
        return {StoredList<T>::Status::unreadable, std::move(fallback)};
    }

    /**
     * Writes pending changes to disk now (QSettings otherwise syncs lazily). False when the disk refused
     * them: they stay pending, so the next sync writes them, and writeFailure() says why until one succeeds.
     */
    bool sync();
    /// Why the last sync did not reach the disk, for the clinician; none once a sync succeeds.
    const std::optional<QString>& writeFailure() const { return m_writeFailure; }

    /// Path of the backing file.
    QString fileName() const;

    /// Why the file could not be read when these settings were made, naming it; none when it read or was
    /// not there yet. While there is one, saving is paused: sync() writes nothing and says so.
    const std::optional<QString>& readFailure() const { return m_readFailure; }
    /// Why the settings' folder cannot be used (folderProblem()), as found when these settings were made: nothing
    /// they hold is saved, and moving the file aside would fail too. None when it could be used then.
    const std::optional<QString>& folderFailure() const { return m_folderFailure; }
    /**
     * The clinician's decision to go on from the defaults: moves the unreadable file aside, unchanged
     * ("<file>.unreadable", or ".unreadable.2", … when that name is taken), and saves this session's settings
     * in its place; saving works again. False, and still paused, when the file could not be moved.
     */
    bool replaceUnreadableFile();
    /// Where replaceUnreadableFile() moves the file: the first free name.
    QString unreadableFileAside() const;

    /**
     * Copies `text`, a stored value under `key` that could not be read whole, aside (see the class comment),
     * unless that very text is kept aside already, and emits listUnreadable().
     */
    void keepAside(QAnyStringView key, const QByteArray& text) const;

    /// The aside keys of the lists found unreadable since this object was made, in the order found.
    const QStringList& keptAside() const { return m_keptAside; }

Q_SIGNALS:
    /// A key's value changed through this object.
    void changed(const QString& key);
    /// The stored list under `key` could not be decoded; it was copied aside under `asideKey`.
    void listUnreadable(const QString& key, const QString& asideKey) const;
    void writeFailureChanged();
    void readFailureChanged();

private:
    bool eventFilter(QObject* watched, QEvent* event) override;

    std::optional<QByteArray> rawText(QAnyStringView key) const;
    void openFile();
    /// Keeps `failure` as writeFailure(), telling when it changed; whether there is none.
    bool reportWrite(const std::optional<QString>& failure);
    /// Why the file may not be read now, or none.
    std::optional<QString> fileProblem() const;
    /// Takes the documents' writer lock when it is free; false, with m_documentsNotice set, when it is not.
    bool becomeWriter();
    /// Takes the lock that could not be opened before, when it can be now, and stores the documents held meanwhile.
    void takeLockLater();

    // The values: the file's through QSettings, or this session's own while the file cannot be read.
    QVariant stored(const QString& key) const;
    bool isStored(const QString& key) const;
    void store(const QString& key, const QVariant& value) const;
    void erase(const QString& key);

    QString m_path;
    std::unique_ptr<QSettings> m_settings; ///< none while saving is paused
    mutable QVariantMap m_unsaved;         ///< the values while saving is paused
    std::optional<QString> m_readFailure;
    std::optional<QString> m_folderFailure;
    mutable QStringList m_keptAside;
    std::optional<QString> m_writeFailure;
    WriterLock m_writerLock;
    QVariantMap m_heldDocuments; ///< written while another writer holds the documents
    std::optional<QString> m_documentsNotice;
    bool m_mayTakeLockLater = false; ///< the lock file could not be opened: no other holder is known
};

} // namespace vantrel
