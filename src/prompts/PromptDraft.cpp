// SPDX-License-Identifier: GPL-3.0-or-later
#include "prompts/PromptDraft.h"

#include "core/Trim.h"

namespace vantrel {

// Holds a prompt while it is edited and works out what the editor shows for it. Tags are edited as
// text, one to a line, and reach the preset only through finished(); the setters store an empty
// choice as absent, and the chosen provider decides the model row. Whether this is a new prompt is
// settled here from the title, so typing one does not change the heading. The later initialisers
// read m_preset, as the parameter has been moved from.
PromptDraft::PromptDraft(PromptPreset preset, ModelTable models)
    : m_preset(std::move(preset)), m_tagsText(m_preset.tags.join(QLatin1Char('\n'))), m_models(std::move(models)),
      m_adding(trim::spacesAndTabs(m_preset.title).isEmpty()) {}

QString PromptDraft::heading() const { return m_adding ? QStringLiteral("New Prompt") : QStringLiteral("Edit Prompt"); }

// Trims only for the test; finished() returns title and body as typed.
bool PromptDraft::canSave() const {
    return !trim::spacesAndTabs(m_preset.title).isEmpty() && !trim::spacesAndTabs(m_preset.body).isEmpty();
}

void PromptDraft::setDescriptionText(const QString& text) {
    m_preset.description = text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

QList<PromptDraft::ProviderRow> PromptDraft::providerRows() {
    QList<ProviderRow> rows{{QStringLiteral("Use Settings default"), QString()}};
    for (EnhanceProviderID provider : allEnhanceProviderIDs)
        rows.append({displayName(provider), rawValue(provider)});
    return rows;
}

void PromptDraft::chooseProvider(const QString& value) {
    m_preset.providerId = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
    // A model belongs to the provider it was chosen under, so it is cleared even when the same
    // provider is chosen again. Choose the provider before the model.
    m_preset.modelId = std::nullopt;
}

QList<PromptDraft::ModelChoice> PromptDraft::modelChoices() const {
    const std::optional<EnhanceProviderID> provider = enhanceProviderFromRawValue(providerValue());
    if (!provider || !m_models)
        return {};
    return m_models(*provider);
}

PromptDraft::ModelRow PromptDraft::modelRow() const {
    // An id that names no known provider gets no model row, just like an absent one.
    if (!m_preset.providerId || !enhanceProviderFromRawValue(*m_preset.providerId))
        return ModelRow::none;
    return modelChoices().isEmpty() ? ModelRow::fixedModelCaption : ModelRow::picker;
}

QString PromptDraft::fixedModelCaption() const {
    if (modelRow() != ModelRow::fixedModelCaption)
        return {};
    // The dereference rests on the check above: modelRow() gives fixedModelCaption only for an id
    // that decodes.
    return displayName(*enhanceProviderFromRawValue(providerValue())) +
           QStringLiteral(" runs a single fixed model \u2014 no model choice.");
}

void PromptDraft::chooseModel(const QString& value) {
    m_preset.modelId = value.isEmpty() ? std::nullopt : std::optional<QString>(value);
}

void PromptDraft::setChunkingAllowed(bool allowed) {
    // Unticking stores absent, not false.
    m_preset.allowsChunking = allowed ? std::optional<bool>(true) : std::nullopt;
}

PromptPreset PromptDraft::finished() const {
    PromptPreset preset = m_preset;
    preset.tags = parseTags(m_tagsText);
    return preset;
}

QStringList PromptDraft::parseTags(const QString& text) {
    QStringList tags;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // Splitting skips empty lines, but one of blanks is empty only once trimmed: "a", "  ", "
        // b " give "a" and "b". Order and duplicates are kept.
        const QString tag = trim::spacesAndTabs(line).toString();
        if (!tag.isEmpty())
            tags.append(tag);
    }
    return tags;
}

} // namespace vantrel
