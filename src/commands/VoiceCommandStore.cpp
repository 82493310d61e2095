// SPDX-License-Identifier: GPL-3.0-or-later
#include "commands/VoiceCommandStore.h"

#include "commands/StoredList.h"
#include "core/Settings.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace vantrel {

namespace {

// Holds the voice command list, and finds a command phrase at the end of dictated text. The
// matching functions are static and take the commands as an argument; they share the helpers here,
// which walk back from the end by whole code points and drop white space, or white space and
// punctuation. Edits of the stored command go through changeFirst(), which signals and then saves.
bool isTrimmedAway(char32_t c) { return QChar::isSpace(c); }
bool isBoundary(char32_t c) { return QChar::isPunct(c) || QChar::isSpace(c); }

/// The code point that ends at `end` (exclusive), and its length in UTF-16 units.
std::pair<char32_t, qsizetype> codePointBefore(QStringView text, qsizetype end) {
    // `end` must be at least 1. A surrogate pair counts as one code point of length 2; a lone half
    // is returned as it stands with length 1.
    const QChar last = text[end - 1];
    if (last.isLowSurrogate() && end >= 2 && text[end - 2].isHighSurrogate())
        return {QChar::surrogateToUcs4(text[end - 2], last), 2};
    return {last.unicode(), 1};
}

QStringView trimmed(QStringView text) {
    qsizetype start = 0;
    qsizetype end = text.size();
    // Going forward, single UTF-16 units are enough: neither half of a surrogate pair is a space,
    // so the loop stops there.
    while (start < end && isTrimmedAway(text[start].unicode()))
        ++start;
    while (end > start) {
        const auto [c, length] = codePointBefore(text, end);
        if (!isTrimmedAway(c))
            break;
        end -= length;
    }
    return text.sliced(start, end - start);
}

QStringView withoutTrailingBoundaries(QStringView text) {
    QStringView core = trimmed(text);
    qsizetype end = core.size();
    while (end > 0) {
        const auto [c, length] = codePointBefore(core, end);
        if (!isBoundary(c))
            break;
        end -= length;
    }
    return core.first(end);
}

std::optional<QList<VoiceCommand>> decodeCommands(const QJsonDocument& document) {
    if (!document.isArray())
        return std::nullopt;
    return decodeStoredList<VoiceCommand>(document.array(), &VoiceCommand::fromJson);
}

} // namespace

VoiceCommandStore& VoiceCommandStore::shared() {
    static VoiceCommandStore* store = new VoiceCommandStore(Settings::shared());
    return *store;
}

VoiceCommandStore::VoiceCommandStore(Settings& settings, QObject* parent)
    : ObservableObject(parent), m_settings(settings) {
    const auto stored = m_settings.readJsonList<QList<VoiceCommand>>(SettingsKeys::voiceCommands, decodeCommands, {});
    // Stored entries after the first are dropped from memory, and so from the settings at the next
    // save.
    m_items = {stored.value.isEmpty() ? VoiceCommand::defaultStop() : stored.value.first()};
}

void VoiceCommandStore::setItems(QList<VoiceCommand> items) {
    setField(m_items, std::move(items), &VoiceCommandStore::itemsChanged);
}

void VoiceCommandStore::changeFirst(const std::function<void(VoiceCommand&)>& change) {
    // With no command there is nothing to change, so nothing is signalled or written either.
    if (m_items.isEmpty())
        return;
    change(m_items.first());
    Q_EMIT itemsChanged();
    Q_EMIT changed();
    save();
}

void VoiceCommandStore::setEnabled(bool enabled) {
    changeFirst([enabled](VoiceCommand& command) { command.enabled = enabled; });
}

void VoiceCommandStore::setPhrase(const QString& phrase) {
    changeFirst([&phrase](VoiceCommand& command) { command.phrase = phrase; });
}

void VoiceCommandStore::resetToDefault() {
    // The action is left as it is; the other three fields are copied.
    changeFirst([](VoiceCommand& command) {
        const VoiceCommand shipped = VoiceCommand::defaultStop();
        command.label = shipped.label;
        command.phrase = shipped.phrase;
        command.enabled = shipped.enabled;
    });
}

void VoiceCommandStore::save() {
    QJsonArray array;
    for (const VoiceCommand& command : m_items)
        array.append(command.toJson());
    m_saving.write(SettingsKeys::voiceCommands, QJsonDocument(array));
}

std::optional<TrailingCommandMatch> VoiceCommandStore::matchTrailingCommand(const QString& text,
                                                                            const QList<VoiceCommand>& commands) {
    const QStringView core = withoutTrailingBoundaries(text);
    if (core.isEmpty())
        return std::nullopt;

    for (const VoiceCommand& command : commands) {
        if (!command.enabled)
            continue;
        const QStringView phrase = trimmed(command.phrase);
        if (phrase.isEmpty() || !core.endsWith(phrase, Qt::CaseInsensitive))
            continue;
        // For "No fever. Stop dictation." the core has 24 units and the phrase "stop dictation"
        // 14, so start is 10. The space before it is a boundary, and the text before becomes "No
        // fever."
        const qsizetype start = core.size() - phrase.size();
        // Keeps a phrase from matching inside a longer word: in "nonstop dictation" the character
        // before the phrase is "n", so it is passed over.
        if (start > 0 && !isBoundary(codePointBefore(core, start).first))
            continue;
        // The phrase is returned in the command's spelling, not as it was dictated.
        return TrailingCommandMatch{phrase.toString(), trimmed(core.first(start)).toString()};
    }
    return std::nullopt;
}

QString VoiceCommandStore::withoutTrailingPunctuation(const QString& text) {
    return withoutTrailingBoundaries(text).toString();
}

bool VoiceCommandStore::endsWithCommandStart(const QString& text, const QList<VoiceCommand>& commands) {
    for (const VoiceCommand& command : commands) {
        if (!command.enabled)
            continue;
        const QStringList words = command.phrase.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Stops one word short of the whole phrase: "stop dictation" is tried as "stop" only, and
        // a phrase of one word has no start to try.
        for (qsizetype count = 1; count < words.size(); ++count) {
            VoiceCommand start = command;
            start.phrase = words.first(count).join(QLatin1Char(' '));
            // Going through the full matcher applies the same rules for case, trailing punctuation
            // and word boundaries to the partial phrase.
            if (matchTrailingCommand(text, {start}))
                return true;
        }
    }
    return false;
}

} // namespace vantrel
