// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QString>
#include <QUuid>

namespace vantrel {

/// One stretch of audio that diarisation attributes to one speaker; times in seconds from the audio's start.
struct SpeakerSegment {
    QUuid id = QUuid::createUuid();
    QString speakerId; ///< the diariser's label of the speaker
    double startTime = 0;
    double endTime = 0;
};

} // namespace vantrel
