// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "core/Async.h"
#include "core/Result.h"
#include "enhance/EntityMap.h"
#include "enhance/OnDeviceAnalysisPass.h"
#include "enhance/TranscriptPreprocessor.h"
#include "records/CloudDestination.h"
#include "records/PatientIdentity.h"
#include "records/PrivacyMetrics.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace vantrel {

class Settings;

/// What the clinician chose, for one send, after a refusal: hide the words that look like names as well, or
/// send with the fixed patterns' redaction alone.
enum class RefusalAnswer { none, hideNameLikeWords, patternOnly };

/**
 * The one way text leaves the machine for a cloud model. It reads the privacy switches
 * ("vantrel.privacy.correctDrugs", "vantrel.privacy.redactPII") at each call, runs the pre-pass when either is
 * on, and hands back the text that may be sent with what restores the reply.
 *
 * Before anything else it asks the consent gate, when one is set, whether the clinician allows this
 * destination; a refusal sends nothing (consentDeclinedDetail).
 *
 * Fails closed: with redaction on, nothing may be sent unless the on-device check for names and addresses
 * ran and succeeded, because the fixed patterns alone miss them, nor when that check found no person in a
 * text that still holds name-like words, which the refusal names. The caller may allow one send with those
 * words hidden as well, or one with pattern-only redaction, which then carries a warning that other
 * identifiers may have been sent. Whether names were missed is judged on
 * the text as the check read it, so knowing the session's patient never weakens the refusal. The patient
 * (name, date of birth, mobile, address) is redacted whatever the check finds.
 *
 * GUI thread; the pre-pass and the restore of a reply run on a worker (restore() is safe on any thread). The
 * pre-pass logs counts only.
 */
class CloudBoundText {
public:
    struct Prepared {
        QString text; ///< what may be sent
        /// None when both switches are off.
        std::optional<TranscriptPreprocessor::PreprocessingResult> prePass;
        std::optional<QString> warning;

        bool redactedAnything() const { return prePass && !prePass->entityMap.isEmpty(); }
        /// "Sending redacted transcript to cloud" when something was redacted, else "Sending transcript to cloud".
        QString sendingStatus() const;

        using Restored = EntityMap::Restored;
        /// The reply with every placeholder put back; leftovers only when something was redacted: what the map
        /// did not put back, and whatever else in the reply looks like one of its placeholders
        /// (placeholderLookalikes()), in text order.
        Restored restore(const QString& reply) const;
        /// What filing `restored` warns of, the same on every path that files a reply: this send's own warning,
        /// then the placeholders left in it.
        std::optional<QString> replyWarning(const Restored& restored) const;
        /// Nothing when no pre-pass ran.
        std::optional<PrivacyMetrics> metrics() const;
    };

    struct Options {
        /// One send allowed with the fixed patterns alone when the on-device check cannot run, or found no
        /// person in a text with name-like words.
        bool allowPatternOnly = false;
        /// When the on-device check finds no person in a text with name-like words, those words are sent as
        /// placeholders too (and put back in the reply): the refusal's first way on.
        bool hideNameLikeWords = false;
        CloudDestination destination;
    };

    /// Answers once, on any thread's turn, whether the clinician allows sending to `destination`.
    using ConsentGate = std::function<void(const CloudDestination& destination, QObject* context,
                                           const CancelToken& token, std::function<void(bool allowed)> answer)>;
    /// The patient of the session, read at each call; none when the session has none.
    using PatientSource = std::function<std::optional<PatientIdentity>()>;

    /// `settings` must outlive this object; `model` is the on-device analysis (unavailable when empty).
    CloudBoundText(const Settings& settings, OnDeviceAnalysisPass::Model model);

    void setConsentGate(ConsentGate gate) { m_consent = std::move(gate); }
    void setPatientSource(PatientSource patient) { m_patient = std::move(patient); }

    /**
     * Prepares `text` for a cloud model. `done` runs once on `context`'s thread: the text to send, or the
     * refusal (isRefusal) when redaction is on and the on-device check did not run or found no person.
     */
    void prepare(const QString& text, const Options& options, std::function<void(const QString&)> progress,
                 QObject* context, const CancelToken& token, std::function<void(Result<Prepared>)> done) const;

    /// The refusal while the on-device check cannot run (or ran and could not finish, as `diagnostics` say).
    static Error notSentError(const TranscriptPreprocessor::Diagnostics& diagnostics);
    /// The refusal for a text with name-like `words` in which the check found no person; it names them.
    static Error unfoundNamesError(const QStringList& words);
    /// `refusal` (either of the two) said after `lead` ("The command was not sent to the cloud: … is on, ") in
    /// place of the Enhance's own; any other error as it is.
    static Error saidOf(const Error& refusal, const QString& lead);
    /// The Error::detail of the refusal while the on-device check cannot run.
    static QString notSentDetail();
    /// The Error::detail of the refusal for a text with name-like words in which the check found no person.
    static QString unfoundNamesDetail();
    /// The ways on that the refusal for a text with name-like words offers, the safe one first; its message ends
    /// with them.
    static QString unfoundNamesRemedies();
    /// Whether `message` is that refusal's, of an Enhance or a command: a view showing it offers to hide the words.
    static bool isUnfoundNamesMessage(const QString& message);
    /// Whether `error` is either refusal: nothing was sent because redaction could not be trusted.
    static bool isRefusal(const Error& error);
    /// The Error::detail of a send the clinician did not allow.
    static QString consentDeclinedDetail();
    /// The patient's details as identifiers: the name (which also covers its given name and surname said alone,
    /// where they stand as a name), the date of birth, mobile and address.
    static QList<DetectedSpan> patientIdentifiers(const PatientIdentity& patient);
    /// Whether `message` is the refusal's, so that a view showing it can offer its remedies.
    static bool isNotSentMessage(const QString& message);
    /// Whether `error` is the refusal for a text with name-like words in which the check found no person.
    static bool isUnfoundNamesRefusal(const Error& error);
    /// The warning of the pattern-only send, after its pre-pass.
    static QString patternOnlyWarning(const TranscriptPreprocessor::PreprocessingResult& prePass);
    /// The warning appended to a reply whose placeholders did not all come back.
    static QString leftoverWarning(const QStringList& leftovers);

private:
    void prepareAllowed(const QString& text, const Options& options, std::function<void(const QString&)> progress,
                        QObject* context, const CancelToken& token, std::function<void(Result<Prepared>)> done) const;

    const Settings& m_settings;
    OnDeviceAnalysisPass::Model m_model;
    ConsentGate m_consent;
    PatientSource m_patient;
};

} // namespace vantrel
