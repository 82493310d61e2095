// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QStringList>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <vector>

namespace vantrel::bench {

/// A note of `lines` numbered lines of clinical text.
inline QString longNote(int lines) {
    QStringList text;
    text.reserve(lines);
    for (int i = 0; i < lines; ++i)
        text.append(
            QStringLiteral("Line %1: the patient reports intermittent chest pain, worse on exertion, relieved by rest.")
                .arg(i + 1));
    return text.join(u'\n');
}

inline double millisecondsSince(const QElapsedTimer& timer) { return double(timer.nsecsElapsed()) / 1e6; }

struct Figures {
    double median = 0;
    double ninetieth = 0;
    double ninetyNinth = 0;
    double worst = 0;
};

inline Figures summary(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return {samples[samples.size() / 2], samples[samples.size() * 9 / 10], samples[samples.size() * 99 / 100],
            samples.back()};
}

/// Times `count` runs of `step`.
inline Figures timed(int count, const std::function<void()>& step) {
    std::vector<double> samples;
    samples.reserve(size_t(count));
    for (int i = 0; i < count; ++i) {
        QElapsedTimer timer;
        timer.start();
        step();
        samples.push_back(millisecondsSince(timer));
    }
    return summary(std::move(samples));
}

/// Types one character into `editor`: the milliseconds from its key press to the end of `nextFrame` (the queued
/// updates and repaints the next frame would do).
inline double keystroke(QWidget& editor, const std::function<void()>& nextFrame) {
    QElapsedTimer timer;
    timer.start();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&editor, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
    QApplication::sendEvent(&editor, &release);
    nextFrame();
    return millisecondsSince(timer);
}

/// Types `count` characters into `editor`, each timed as keystroke() times it.
inline Figures typing(QWidget& editor, int count, const std::function<void()>& nextFrame) {
    std::vector<double> samples;
    samples.reserve(size_t(count));
    for (int i = 0; i < count; ++i)
        samples.push_back(keystroke(editor, nextFrame));
    return summary(std::move(samples));
}

} // namespace vantrel::bench
