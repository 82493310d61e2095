// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel {

/// The input of one enhance. The callbacks may be called from any thread and must not block.
struct EnhanceRequest {
    QString transcript;          ///< trimmed, text replacements applied
    QString systemPrompt;        ///< complete, guards included
    QString modelId;             ///< meaning belongs to the provider
    QStringList contextSnippets; ///< snippet bodies in cart order, untrimmed
    double temperature = 0.3;
    bool allowsChunking = false;
    /// This once, a cloud back end may send with pattern-only redaction when the on-device check cannot run.
    bool allowPatternOnlyRedaction = false;
    /// This once, a cloud back end hides the words that look like names as well when the on-device check finds
    /// no person in a text that holds them.
    bool hideNameLikeWords = false;
    std::function<void(const std::optional<QString>&)> onPrivacyProgress; ///< stage text; nothing clears it
    std::function<void(const QString&)> onPartialText; ///< whole text so far, paced by the back end (0.08 s)
    /// The back end moved on: it read or wrote a token. An on-device run that reports nothing (this, a stage
    /// text or a partial text) for a while is taken to be stuck.
    std::function<void()> onProgress;
};

/// The user message every back end receives: the trimmed transcript, then the non-blank trimmed snippets in
/// one "<additional>" block.
QString enhanceUserMessage(const QString& transcript, const QStringList& contextSnippets);

} // namespace vantrel
