// SPDX-License-Identifier: GPL-3.0-or-later
// Figures for the gallery sheet's search: the whole catalog filtered again at every keystroke.
#include "prompts/GalleryListing.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <cstdio>

using namespace vantrel;

int main() {
    // 2,000 prompts with bodies of about 1,500 characters, the size of a real system prompt.
    const QStringList specialties{"Cardiology", "General practice", "Emergency", "Paediatrics", "Oncology"};
    const QString paragraph = QStringLiteral(
        "Rewrite the dictation into a structured clinical note with history, examination, assessment and plan. "
        "Keep every dose, date and result exactly as dictated and mark unclear words. ");
    QList<GalleryPrompt> catalog;
    for (int i = 0; i < 2000; ++i) {
        GalleryPrompt prompt;
        prompt.galleryId = QStringLiteral("g-%1").arg(i);
        prompt.version = 1;
        prompt.title = QStringLiteral("Prompt number %1").arg(i);
        prompt.description =
            QStringLiteral("A community prompt for the %1 clinic.").arg(specialties.at(i % specialties.size()));
        prompt.body = paragraph.repeated(8);
        prompt.tags = {QStringLiteral("format-soap-note"), QStringLiteral("domain-%1").arg(i % 40)};
        prompt.author = QStringLiteral("Contributor %1").arg(i % 97);
        prompt.specialty = specialties.at(i % specialties.size());
        catalog.append(prompt);
    }

    // Built once per loaded gallery, not per keystroke.
    QElapsedTimer timer;
    timer.start();
    const GalleryListing::Search search(catalog);
    const double buildMs = double(timer.nsecsElapsed()) / 1e6;

    // Typing a query that never matches scans every field of every prompt: the slowest keystroke.
    const QString typed = QStringLiteral("hyperkalaemia");
    double worst = 0;
    double total = 0;
    qsizetype shown = 0;
    for (qsizetype length = 1; length <= typed.size(); ++length) {
        timer.restart();
        shown = search.filtered(typed.left(length)).size();
        const double ms = double(timer.nsecsElapsed()) / 1e6;
        worst = std::max(worst, ms);
        total += ms;
    }
    std::printf("gallery search: 2,000 prompts, %lld keystrokes: worst %.2f ms, mean %.2f ms per keystroke "
                "(target < 16 ms), %lld shown at the end; index built in %.1f ms once per load\n",
                static_cast<long long>(typed.size()), worst, total / double(typed.size()),
                static_cast<long long>(shown), buildMs);
    return 0;
}
