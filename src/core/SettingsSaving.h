// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QAnyStringView>
#include <QJsonDocument>
#include <QObject>
#include <QString>

#include <optional>

namespace vantrel {

class Settings;

/**
 * The saves of one store that keeps its items in the settings (prompts, actions, profile, replacements,
 * voice command). Each write reaches the disk at once; when the disk refuses it, failure() says why, so the
 * tab where the change was made can tell the clinician. The change stays in the store, and pending in the
 * settings: retry(), the store's next write, or any later write of the settings brings it to disk, and a
 * write that succeeds clears the failure. GUI thread only; `settings` must outlive this object.
 */
class SettingsSaving : public QObject {
    Q_OBJECT

public:
    explicit SettingsSaving(Settings& settings, QObject* parent = nullptr);

    /// Stores `document` under `key` and writes the settings to disk.
    void write(QAnyStringView key, const QJsonDocument& document);
    /// Writes the changes still pending to disk again.
    void retry();
    /// Why this store's latest change is not on disk; none once the settings were written since.
    const std::optional<QString>& failure() const { return m_failure; }
    /// Whether saving is paused until the clinician decides about an unreadable settings file
    /// (Settings::readFailure()): a retry cannot bring the change to disk meanwhile.
    bool isPaused() const;
    /// Whether the change stays unsaved for good: another process writes the lists
    /// (Settings::documentsReadOnly()), and a retry cannot change that.
    bool isReadOnly() const;
    /// Ends the pause the clinician's way: Settings::replaceUnreadableFile(), then writes the changes.
    void replaceUnreadableFile();

Q_SIGNALS:
    void failureChanged();

private:
    void written(bool ok);

    Settings& m_settings;
    std::optional<QString> m_failure;
};

} // namespace vantrel
