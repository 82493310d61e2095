// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "actions/DetectedCorrespondence.h"
#include "records/ClinicianProfile.h"

#include <QString>

#include <optional>

namespace vantrel {

/**
 * What a model needs to read a referral letter: the system prompt that asks for the letter's signer, patient
 * and copies as one JSON object, and the reader of the reply. Every name the reader keeps stands in the
 * excerpt the model was given, and the clinician is never taken for the referrer. Pure; any thread.
 */
class RecipientPrompt {
public:
    /// The model the cloud run asks, at temperature 0.
    static constexpr const char* cloudModelId = "claude-haiku-4-5";

    /// The system prompt for `profile`, naming the clinician as the letter's recipient.
    static QString prompt(const ClinicianProfile& profile);

    /**
     * The correspondence of `reply`, checked against `excerpt`; nothing when the reply holds no object that
     * decodes, or nothing in it survives the checks. The object is read from the first "{" through the last
     * "}". Never fails.
     */
    static std::optional<DetectedCorrespondence> parse(const QString& reply, const QString& excerpt,
                                                       const ClinicianProfile& profile);

    /// `text` split at white space and punctuation, the pieces joined by single spaces; case is kept.
    static QString normalised(const QString& text);
};

} // namespace vantrel
