// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>

namespace vantrel {

class SessionStore;
struct TranscriptVersion;

/// The note a command works on: the selected version, else the transcript.
class SelectedNote {
public:
    /// The version whose id is the session's selected one; none when nothing (or nothing existing) is selected.
    static const TranscriptVersion* version(const SessionStore& session);
    /// The selected version's body, else the transcript with its live partial (what the clinician sees).
    static QString focusedText(const SessionStore& session);
    /// The selected version's title, else "Transcript".
    static QString focusedTitle(const SessionStore& session);
    /// What a line edit expects the editor to show: the selected version's body, else the committed transcript.
    static QString lineEditText(const SessionStore& session);
};

} // namespace vantrel
