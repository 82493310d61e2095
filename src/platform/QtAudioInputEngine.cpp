// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/QtAudioInputEngine.h"

#include <QAudioSource>
#include <QIODevice>
#include <QMetaObject>

namespace vantrel {

namespace {

// Captures microphone audio on a worker thread and passes each block to a callback. start() and
// stop() post their work to that thread and wait for it, so the source and its device are created,
// read and closed in one place without a lock. The callback runs there too and must not call
// start() or stop(), which would wait for the thread they are on.
QString audioErrorName(QAudio::Error error) {
    switch (error) {
    case QAudio::NoError:
        return QStringLiteral("no error");
    case QAudio::OpenError:
        return QStringLiteral("open error");
    case QAudio::IOError:
        return QStringLiteral("I/O error");
    case QAudio::UnderrunError:
        return QStringLiteral("underrun");
    case QAudio::FatalError:
        break;
    }
    return QStringLiteral("fatal error");
}

Error openFailure(const QString& detail) {
    return Error::failure(QStringLiteral("The microphone could not be opened. Check that a microphone is connected "
                                         "and allowed in the system's sound settings."),
                          detail);
}

} // namespace

AudioInputEngine::~AudioInputEngine() = default;

std::unique_ptr<AudioInputEngine> AudioInputEngine::createDefault() { return std::make_unique<QtAudioInputEngine>(); }

QtAudioInputEngine::QtAudioInputEngine() {
    m_thread.setObjectName(QStringLiteral("AudioInput"));
    // It has no parent, because Qt does not move an object with a parent to another thread.
    m_worker = new QObject;
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

QtAudioInputEngine::~QtAudioInputEngine() {
    // Must come before quit(): closing needs the worker's event loop, and a blocking call to a
    // finished loop would never return.
    stop();
    m_thread.quit();
    m_thread.wait();
    delete m_worker; // its thread has finished, so no event can reach it any more
}

QAudioFormat QtAudioInputEngine::inputFormat(const QAudioDevice& device) const { return device.preferredFormat(); }

Result<void> QtAudioInputEngine::start(const QAudioDevice& device, const QAudioFormat& format, DataCallback onData) {
    Result<void> result;
    runOnWorker([&]() {
        // Starting while already running replaces the old source and callback.
        closeSource();
        if (device.isNull()) {
            result = openFailure(QStringLiteral("no audio input device"));
            return;
        }
        m_source = std::make_unique<QAudioSource>(device, format);
        // About one tap buffer, so each block arrives without piling up latency.
        m_source->setBufferSize(qsizetype(format.bytesForFrames(4096)));
        m_input = m_source->start();
        if (!m_input || m_source->error() != QAudio::NoError || m_source->state() == QAudio::StoppedState) {
            // The error is read before closeSource() destroys the source that holds it.
            result = openFailure(QStringLiteral("cannot open input \"%1\": %2")
                                     .arg(QString::fromUtf8(device.id()), audioErrorName(m_source->error())));
            closeSource();
            return;
        }
        // With m_worker as context the slot runs on the worker thread.
        QObject::connect(m_input, &QIODevice::readyRead, m_worker, [this, onData = std::move(onData)]() {
            if (!m_input)
                return;
            const QByteArray block = m_input->readAll();
            if (!block.isEmpty())
                onData(block);
        });
    });
    return result;
}

void QtAudioInputEngine::stop() {
    runOnWorker([this]() { closeSource(); });
}

void QtAudioInputEngine::runOnWorker(const std::function<void()>& work) {
    // `work` may capture the caller's locals by reference, since the caller waits here until it
    // has run.
    QMetaObject::invokeMethod(m_worker, work, Qt::BlockingQueuedConnection);
}

void QtAudioInputEngine::closeSource() {
    if (!m_source)
        return;
    // Disconnecting first keeps stop() from delivering another block. The device belongs to the
    // source, so the pointer is cleared, not deleted.
    if (m_input)
        QObject::disconnect(m_input, nullptr, m_worker, nullptr);
    m_input = nullptr;
    m_source->stop();
    m_source.reset();
}

} // namespace vantrel
