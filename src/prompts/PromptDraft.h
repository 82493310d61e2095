// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "records/EnhanceProviderID.h"
#include "records/PromptPreset.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>

namespace vantrel {

/**
 * The prompt editor's copy of one preset while it is written: what each control shows and stores, the
 * model choices of the chosen back end, and the Save rule. Nothing reaches the library until finished()
 * is handed to the store.
 */
class PromptDraft {
public:
    /// One model: (id stored, label shown), the form of the settings' model lists.
    using ModelChoice = QPair<QString, QString>;
    /// The models each back end offers, in picker order.
    using ModelTable = std::function<QList<ModelChoice>(EnhanceProviderID)>;

    /// One row of the back-end picker: the label shown and the raw id stored ("" for the Settings default).
    struct ProviderRow {
        QString label;
        QString value;
        bool operator==(const ProviderRow&) const = default;
    };
    /// What stands under the back-end picker.
    enum class ModelRow { none, picker, fixedModelCaption };

    PromptDraft(PromptPreset preset, ModelTable models);

    const PromptPreset& preset() const { return m_preset; }

    /// "New Prompt" when the preset came without a title (blank: spaces and tabs), else "Edit Prompt"; typing or
    /// clearing the title leaves it, so a prompt being added never reads as one being edited.
    QString heading() const;
    /// Neither the title nor the body is blank (spaces and tabs; a line break counts as text).
    bool canSave() const;

    void setTitle(const QString& title) { m_preset.title = title; }
    void setBody(const QString& body) { m_preset.body = body; }
    /// The description field's text; an empty text stores no description.
    QString descriptionText() const { return m_preset.description.value_or(QString()); }
    void setDescriptionText(const QString& text);
    /// The tags editor's text: one tag per line.
    const QString& tagsText() const { return m_tagsText; }
    void setTagsText(const QString& text) { m_tagsText = text; }
    void setDefault(bool isDefault) { m_preset.isDefault = isDefault; }

    /// "Use Settings default", then every back end by its display name.
    static QList<ProviderRow> providerRows();
    /// The stored back end's raw id, "" for none.
    QString providerValue() const { return m_preset.providerId.value_or(QString()); }
    /// Stores the back end ("" for none) and clears the model, also for the back end already chosen.
    void chooseProvider(const QString& value);

    ModelRow modelRow() const;
    /// The models of the chosen back end, in picker order; empty without a recognised back end.
    QList<ModelChoice> modelChoices() const;
    /// "<back end> runs a single fixed model — no model choice."; empty unless modelRow() says so.
    QString fixedModelCaption() const;
    QString modelValue() const { return m_preset.modelId.value_or(QString()); }
    /// Stores the model ("" for none); the back end stays.
    void chooseModel(const QString& value);

    /// On only when the stored value is true.
    bool isChunkingAllowed() const { return m_preset.allowsChunking.value_or(false); }
    /// On stores true, off stores no value (never false).
    void setChunkingAllowed(bool allowed);

    /// The preset to save: as edited, with the tags parsed from the tags text.
    PromptPreset finished() const;

    /// The lines of `text`, trimmed of spaces and tabs, blank ones dropped; order, duplicates and case kept.
    static QStringList parseTags(const QString& text);

private:
    PromptPreset m_preset;
    QString m_tagsText;
    ModelTable m_models;
    bool m_adding; ///< opened on a preset without a title: a new prompt
};

} // namespace vantrel
