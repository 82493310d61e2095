// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "commands/VoiceCommand.h"
#include "core/Observable.h"
#include "core/SettingsSaving.h"

#include <QList>

#include <optional>

namespace vantrel {

class Settings;

/// A spoken command found at the end of a final segment.
struct TrailingCommandMatch {
    QString phrase;     ///< the command's phrase, trimmed
    QString textBefore; ///< what was said before it, trimmed (may be empty)

    bool operator==(const TrailingCommandMatch&) const = default;
};

/**
 * The clinician's voice commands, kept under "voiceCommands.v1". It always holds exactly one command,
 * the stop command: the first stored one, else the default. Nothing is written at load; a stored value
 * that cannot be read is kept aside by Settings and replaced only at the first change.
 *
 * GUI thread only.
 */
class VoiceCommandStore : public ObservableObject {
    Q_OBJECT

public:
    /// The application's store, loaded on first use.
    static VoiceCommandStore& shared();

    explicit VoiceCommandStore(Settings& settings, QObject* parent = nullptr);

    const QList<VoiceCommand>& items() const { return m_items; }
    void setItems(QList<VoiceCommand> items);

    void setEnabled(bool enabled);
    /// Stores exactly `phrase` (callers trim and validate); notifies and saves even when unchanged.
    void setPhrase(const QString& phrase);
    void resetToDefault();
    void save();
    /// How this store's latest write went: the tab where the change was made says when it did not reach the disk.
    SettingsSaving& saving() { return m_saving; }

    /**
     * The first enabled command whose trimmed phrase ends `text` (case-insensitively, after trailing
     * punctuation and white space are dropped), preceded by the start of the text, white space or
     * punctuation. Pure: reads nothing but its arguments.
     */
    static std::optional<TrailingCommandMatch> matchTrailingCommand(const QString& text,
                                                                    const QList<VoiceCommand>& commands);
    /// Whether `text` ends, as matchTrailingCommand reads it, with the first words of an enabled command's
    /// phrase but not the whole phrase: its rest may come in the next segment.
    static bool endsWithCommandStart(const QString& text, const QList<VoiceCommand>& commands);
    /// `text` trimmed, without the punctuation and white space at its end.
    static QString withoutTrailingPunctuation(const QString& text);

Q_SIGNALS:
    void itemsChanged();

private:
    void changeFirst(const std::function<void(VoiceCommand&)>& change);

    Settings& m_settings;
    QList<VoiceCommand> m_items;
    SettingsSaving m_saving{m_settings};
};

} // namespace vantrel
