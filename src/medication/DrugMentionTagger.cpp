// SPDX-License-Identifier: GPL-3.0-or-later
#include "medication/DrugMentionTagger.h"

#include "medication/TaggerModel.h"
#include "medication/TaggerReply.h"

#include <QStringList>

namespace vantrel {

// Turns a transcript into a single model request and passes the text reply to
// TaggerReply::parse(), which yields the mentions. The instructions set the reply format, a line
// of verbatim text, a tab and a status for each mention, so their wording and that parser have to
// change together. No state is kept between calls: what the reply step needs travels in the
// callback.
const QString& DrugMentionTagger::instructions() {
    static const QString text =
        QStringList{
            QStringLiteral(
                "You are a medication-mention tagger for clinical dictation transcripts produced by speech "
                "recognition. List every mention of a medication in the transcript, including words the speech "
                "recogniser garbled: a word or short phrase standing where a medication name belongs (for "
                "example right next to a dose or frequency) that is not a recognisable medication."),
            QStringLiteral("Rules:"),
            QStringLiteral("- Copy each mention exactly as it stands in the transcript, character for character; never "
                           "correct its spelling and never write a medication name that is not in the transcript."),
            QStringLiteral(
                "- Output one line per mention: VERBATIM<tab>STATUS where STATUS is 'recognized' if the verbatim "
                "text is a real medication name, or 'garbled' if it sits in a medication context but is not a "
                "recognizable medication."),
            QStringLiteral(
                "- Do not tag lab tests, electrolytes, minerals, diagnoses, or drug classes described generically "
                "(such as a class of agent being withheld)."),
            QStringLiteral("- Output only the lines, no other text."),
        }
            .join(QLatin1Char('\n'));
    return text;
}

void DrugMentionTagger::tag(const QString& transcript, const DrugTaggerContext& context, const CancelToken& token,
                            std::function<void(Result<QList<TaggedDrugMention>>)> done) {
    // On this path done runs before tag() returns, and a token that is already cancelled still
    // gives an empty list, not a cancellation.
    if (transcript.trimmed().isEmpty()) {
        done(QList<TaggedDrugMention>{});
        return;
    }
    TaggerModel::Request request;
    request.instructions = instructions();
    request.userTurn = QStringLiteral("Transcript:\n") + transcript;
    request.temperature = 0.1;
    request.topP = 1.0;
    // Captured by copy, so the callback does not depend on the caller's references outliving
    // tag().
    m_model.respond(request, token, [transcript, context, token, done = std::move(done)](Result<QString> reply) {
        // Tested before the reply is looked at, so a cancelled call reports the cancellation
        // whether the model succeeded or failed.
        if (token.isCancelled()) {
            done(Error::cancelled());
            return;
        }
        if (!reply) {
            done(reply.error());
            return;
        }
        // The transcript passed here is the same untrimmed text the model was sent.
        done(TaggerReply::parse(reply.value().trimmed(), transcript, context));
    });
}

} // namespace vantrel
