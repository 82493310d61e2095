// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/AudioFileDecoder.h"

#include <QFileInfo>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
#include <libavutil/opt.h>
#include <libswresample/swresample.h>
}

#include <algorithm>
#include <memory>
#include <mutex>

namespace vantrel {

namespace {

// Decodes an audio file with FFmpeg into mono float samples at one fixed rate, either all at once
// or in pieces passed to a sink. Each call builds one Decoding, which opens and checks the file,
// then sends packets to the decoder, frames to the resampler and the converted samples into a
// shared buffer. In piece mode that buffer is emptied into the sink whenever it is full enough.
// The cancel flag is polled between packets and by FFmpeg's own blocking reads, and the length
// limit counts all samples decoded, handed over or not.
const QString durationBound = QStringLiteral("duration bound");

// FFmpeg's free functions take the address of a pointer and null it, so each deleter passes the
// address of its own by-value copy.
struct FormatContextFree {
    void operator()(AVFormatContext* context) const { avformat_close_input(&context); }
};
struct CodecContextFree {
    void operator()(AVCodecContext* context) const { avcodec_free_context(&context); }
};
struct ResamplerFree {
    void operator()(SwrContext* context) const { swr_free(&context); }
};
struct PacketFree {
    void operator()(AVPacket* packet) const { av_packet_free(&packet); }
};
struct FrameFree {
    void operator()(AVFrame* frame) const { av_frame_free(&frame); }
};
struct DictionaryFree {
    void operator()(AVDictionary* dictionary) const { av_dict_free(&dictionary); }
};

QString ffmpegErrorText(int code) {
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

// FFmpeg calls this during blocking input and gives up the operation when it returns 1; a null
// flag means the run cannot be cancelled.
int interruptRequested(void* flag) { return flag && static_cast<const std::atomic_bool*>(flag)->load() ? 1 : 0; }

/// One decoding run: the file, its audio stream's decoder and the converter to 16 kHz mono.
class Decoding {
public:
    // The flag is kept as a pointer and must outlive the run. The limit is turned into samples
    // once: 3600 seconds at 16 kHz are 57,600,000.
    Decoding(const QString& filePath, const std::atomic_bool* cancelled, double maxDurationSeconds)
        : m_filePath(filePath), m_fileName(QFileInfo(filePath).fileName()), m_cancelled(cancelled),
          m_maxDurationSeconds(maxDurationSeconds),
          m_maxSamples(size_t(maxDurationSeconds * AudioFileDecoder::sampleRate)) {}

    Result<DecodedAudio> run() {
        if (Result<void> decoded = runDecoding(); !decoded)
            return decoded.error();
        DecodedAudio audio;
        // Taken before the move below empties the buffer: 48,000 samples at 16 kHz give 3.0
        // seconds.
        audio.durationSeconds = double(m_samples.size()) / AudioFileDecoder::sampleRate;
        audio.samples = std::move(m_samples);
        return audio;
    }

    Result<double> runInPieces(size_t pieceSamples, const AudioFileDecoder::PieceSink& sink,
                               const AudioFileDecoder::HeaderSink& header) {
        // A piece size of 0 becomes 1, so the buffer is never handed over while empty. The sink
        // and header are kept by address, which is enough because they are used only during this
        // call.
        m_pieceSamples = std::max<size_t>(1, pieceSamples);
        m_sink = &sink;
        m_header = &header;
        if (Result<void> decoded = runDecoding(); !decoded)
            return decoded.error();
        // The decoding loop hands over full pieces only, so the remainder, with the tails of the
        // decoder and resampler, goes out here.
        if (Result<void> last = handOver(); !last)
            return last.error();
        return double(m_handedOver) / AudioFileDecoder::sampleRate;
    }

private:
    bool isCancelled() const { return m_cancelled && m_cancelled->load(); }

    // Stays correct across handovers, because samples leaving the buffer are added to the
    // handed-over count.
    size_t decodedCount() const { return m_handedOver + m_samples.size(); }

    Result<void> runDecoding() {
        if (Result<void> opened = open(); !opened)
            return opened;
        if (Result<void> decoded = decodeAll(); !decoded)
            return decoded;
        // Cancellation may arrive after the last packet was read; it then wins over both a
        // finished result and the complaint about missing samples.
        if (isCancelled())
            return Error::cancelled();
        if (decodedCount() == 0)
            return failure(QStringLiteral("it holds no audio that can be decoded"), QStringLiteral("no samples"));
        return {};
    }

    // Passes the whole buffer, so a piece can be larger than asked for: with 16,000 wanted and
    // 15,900 held, a packet giving 341 more makes a piece of 16,241. The pointer is valid only
    // during the sink's call, since the buffer is cleared right after. A failure returned by the
    // sink ends the decoding.
    Result<void> handOver() {
        if (m_samples.empty())
            return {};
        m_handedOver += m_samples.size();
        Result<void> taken = (*m_sink)(m_samples.data(), m_samples.size());
        m_samples.clear();
        return taken;
    }

    Error failure(const QString& reason, const QString& detail) const {
        return Error::failure(QStringLiteral("The audio file “%1” could not be read: %2.").arg(m_fileName, reason),
                              detail);
    }
    // An interrupted read comes back from FFmpeg as an ordinary error code, so the flag is asked
    // first and the caller sees a cancellation rather than a damaged file.
    Error ffmpegFailure(const QString& reason, const char* step, int code) const {
        if (isCancelled())
            return Error::cancelled();
        return failure(reason, QStringLiteral("%1: %2").arg(QLatin1String(step), ffmpegErrorText(code)));
    }

    // The limit is shown in hours with three significant digits: 5400 seconds read as 1.5. The
    // detail text is what isTooLong() recognises, so it must remain the shared constant.
    Error tooLong() const {
        return failure(QStringLiteral("it is longer than %1 hours, the longest recording that can be transcribed")
                           .arg(m_maxDurationSeconds / 3600, 0, 'g', 3),
                       durationBound);
    }

    // Runs before FFmpeg opens the path, because opening a pipe that has no writer can block. The
    // later tests only choose the wording of the failure.
    Result<void> checkIsRegularFile() const {
        const QFileInfo file(m_filePath);
        if (file.isFile())
            return {};
        if (file.isDir())
            return failure(QStringLiteral("it is a folder, not an audio file"), QStringLiteral("directory"));
        if (file.exists())
            return failure(QStringLiteral("it is not a regular file (a pipe, socket or device)"),
                           QStringLiteral("special file"));
        return failure(QStringLiteral("the file does not exist"), QStringLiteral("missing"));
    }

    // Judged from the header alone, before any audio is decoded: a lying header would otherwise decide how
    // much memory the decoding takes.
    Result<void> checkHeader() const {
        const AVStream* stream = m_format->streams[m_streamIndex];
        const AVCodecParameters* parameters = stream->codecpar;
        if (!isPlausible(parameters->sample_rate, parameters->ch_layout.nb_channels, 0))
            return failure(QStringLiteral("its header states an impossible format"),
                           formatDetail(parameters->sample_rate, parameters->ch_layout.nb_channels));
        // A file that states no duration counts as 0 seconds and passes; the sample count in
        // decodeAll() then enforces the limit.
        if (statedSeconds() > m_maxDurationSeconds)
            return tooLong();
        return {};
    }

    // The stream and the container may each state a duration, and the longer one counts: 480,000
    // ticks of 1/16000 second are 30 seconds, a container value of 31,500,000 microseconds is
    // 31.5, so the answer is 31.5. Unset or negative values end as 0.
    double statedSeconds() const {
        const AVStream* stream = m_format->streams[m_streamIndex];
        double seconds = 0;
        if (stream->duration != AV_NOPTS_VALUE && stream->time_base.den > 0)
            seconds = double(stream->duration) * av_q2d(stream->time_base);
        if (m_format->duration != AV_NOPTS_VALUE)
            seconds = std::max(seconds, double(m_format->duration) / AV_TIME_BASE);
        return std::max(0.0, seconds);
    }

    Result<void> open() {
        if (Result<void> regular = checkIsRegularFile(); !regular)
            return regular;

        // Allocated here rather than by avformat_open_input, so that the interrupt callback is
        // already in place while the file is being opened.
        AVFormatContext* format = avformat_alloc_context();
        if (!format)
            return failure(QStringLiteral("out of memory"), QStringLiteral("avformat_alloc_context"));
        // The const_cast only satisfies the callback's void pointer; interruptRequested() does no
        // more than read the flag.
        format->interrupt_callback = {interruptRequested, const_cast<std::atomic_bool*>(m_cancelled)};
        // A path is a path: the explicit file protocol and the whitelist keep FFmpeg from reading it as a URL
        // or following a playlist onto other protocols.
        AVDictionary* rawOptions = nullptr;
        av_dict_set(&rawOptions, "protocol_whitelist", "file", 0);
        const QByteArray url = "file:" + QFileInfo(m_filePath).absoluteFilePath().toUtf8();
        int status = avformat_open_input(&format, url.constData(), nullptr, &rawOptions);
        // Wrapped only after the call, because avformat_open_input replaces the dictionary with
        // one holding the options it did not use.
        std::unique_ptr<AVDictionary, DictionaryFree> options(rawOptions);
        if (status < 0) // avformat_open_input frees the context on failure
            return ffmpegFailure(QStringLiteral("it is not an audio file or it is damaged"), "open", status);
        // Ownership is taken only on success; holding the context earlier would free it twice when
        // opening fails.
        m_format.reset(format);

        if ((status = avformat_find_stream_info(m_format.get(), nullptr)) < 0)
            return ffmpegFailure(QStringLiteral("it is not an audio file or it is damaged"), "stream info", status);
        const AVCodec* codec = nullptr;
        // Returns either a stream index or a negative error code, and fills in the decoder that is
        // opened further down.
        m_streamIndex = av_find_best_stream(m_format.get(), AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
        if (m_streamIndex < 0)
            return ffmpegFailure(QStringLiteral("it holds no audio"), "find stream", m_streamIndex);
        if (Result<void> plausible = checkHeader(); !plausible)
            return plausible;
        // Called once, after the header has passed its checks and before the decoder is opened, so
        // a failure can still follow. The value is 0 when the file states no duration. The pointer
        // is null in run(), and the function itself may be empty.
        if (m_header && *m_header)
            (*m_header)(statedSeconds());

        m_codec.reset(avcodec_alloc_context3(codec));
        if (!m_codec)
            return failure(QStringLiteral("out of memory"), QStringLiteral("avcodec_alloc_context3"));
        // The stream's parameters must be copied before the decoder opens, since they carry the
        // setup data some formats need.
        if ((status = avcodec_parameters_to_context(m_codec.get(), m_format->streams[m_streamIndex]->codecpar)) < 0 ||
            (status = avcodec_open2(m_codec.get(), codec, nullptr)) < 0)
            return ffmpegFailure(QStringLiteral("its audio format is not supported"), "open decoder", status);
        return {};
    }

    // Drains the decoder after each packet, so it has room for the next one. After the last packet
    // the order matters: first the decoder gives up its delayed frames, then the resampler its
    // held samples, and only then is the final length judged.
    Result<void> decodeAll() {
        std::unique_ptr<AVPacket, PacketFree> packet(av_packet_alloc());
        std::unique_ptr<AVFrame, FrameFree> frame(av_frame_alloc());
        if (!packet || !frame)
            return failure(QStringLiteral("out of memory"), QStringLiteral("packet or frame"));
        for (;;) {
            if (isCancelled())
                return Error::cancelled();
            const int status = av_read_frame(m_format.get(), packet.get());
            if (status == AVERROR_EOF)
                break;
            if (status < 0)
                return ffmpegFailure(QStringLiteral("it is damaged"), "read", status);
            // Packets of other streams, such as cover art, are dropped, but they must still be
            // released before the next read.
            const bool ours = packet->stream_index == m_streamIndex;
            const int sent = ours ? avcodec_send_packet(m_codec.get(), packet.get()) : 0;
            av_packet_unref(packet.get());
            // A damaged packet loses its own few milliseconds, not the recording.
            if (sent < 0 && sent != AVERROR_INVALIDDATA)
                return ffmpegFailure(QStringLiteral("it is damaged"), "decode", sent);
            if (Result<void> received = receiveFrames(frame.get()); !received)
                return received;
            // Checked after each packet, so a file whose header understates its length overshoots
            // the limit by no more than one packet's output before it is stopped.
            if (decodedCount() > m_maxSamples)
                return tooLong();
            if (m_sink && m_samples.size() >= m_pieceSamples)
                if (Result<void> taken = handOver(); !taken)
                    return taken;
        }
        // A null packet tells the decoder that the input has ended, so it releases the frames it
        // was holding back.
        avcodec_send_packet(m_codec.get(), nullptr);
        if (Result<void> received = receiveFrames(frame.get()); !received)
            return received;
        if (Result<void> flushed = flushResampler(); !flushed)
            return flushed;
        // The flushed tails count too, so a recording can still cross the limit here.
        return decodedCount() > m_maxSamples ? Result<void>(tooLong()) : Result<void>();
    }

    // EAGAIN means the decoder wants another packet and EOF that it is fully drained; both end the
    // loop as success. A frame that fails as invalid data is skipped and the next one is asked
    // for.
    Result<void> receiveFrames(AVFrame* frame) {
        for (;;) {
            const int status = avcodec_receive_frame(m_codec.get(), frame);
            if (status == AVERROR(EAGAIN) || status == AVERROR_EOF)
                return {};
            if (status == AVERROR_INVALIDDATA)
                continue;
            if (status < 0)
                return ffmpegFailure(QStringLiteral("it is damaged"), "decode", status);
            Result<void> converted = convert(frame);
            // Released before the result is looked at, so the frame is clean for reuse on the
            // failure path as well.
            av_frame_unref(frame);
            if (!converted)
                return converted;
        }
    }

    Result<void> convert(const AVFrame* frame) {
        const InputFormat format{frame->sample_rate, frame->ch_layout.nb_channels, frame->format};
        // The first frame lands here as well, since no converter exists yet; a change of sample
        // format alone also rebuilds it.
        if (!m_resampler || format != m_inputFormat) {
            // Each frame may state its own rate: one claiming a few hertz would be stretched into hours.
            if (!isPlausible(format.sampleRate, format.channels, 1))
                return failure(QStringLiteral("its audio changes part-way to an impossible format"),
                               formatDetail(format.sampleRate, format.channels));
            // A concatenated or chained file changes rate or channels part-way: what the old converter still
            // holds is written out, and a new one takes the new format.
            if (Result<void> flushed = flushResampler(); !flushed)
                return flushed;
            if (Result<void> made = makeResampler(frame); !made)
                return made;
            m_inputFormat = format;
        }
        // An upper bound that includes samples the converter still holds from earlier frames: 1024
        // samples at 48 kHz become about 341 at 16 kHz, plus what was waiting.
        const int capacity = swr_get_out_samples(m_resampler.get(), frame->nb_samples);
        return appendConverted(const_cast<const uint8_t**>(frame->extended_data), frame->nb_samples, capacity);
    }

    // Null input makes the converter give out what it still holds. Does nothing before the first
    // frame, when there is no converter.
    Result<void> flushResampler() {
        if (!m_resampler)
            return {};
        return appendConverted(nullptr, 0, swr_get_out_samples(m_resampler.get(), 0));
    }

    // Grows the buffer to the upper bound, converts straight into it and trims to what was
    // written: from 1000 samples with a capacity of 360 and 341 written, it ends at 1341. On
    // failure the buffer returns to its old length. Mono output has a single plane, so one output
    // pointer is enough.
    Result<void> appendConverted(const uint8_t** input, int inputCount, int capacity) {
        if (capacity <= 0)
            return {};
        const size_t start = m_samples.size();
        m_samples.resize(start + size_t(capacity));
        auto* output = reinterpret_cast<uint8_t*>(m_samples.data() + start);
        const int written = swr_convert(m_resampler.get(), &output, capacity, input, inputCount);
        if (written < 0) {
            m_samples.resize(start);
            return ffmpegFailure(QStringLiteral("its audio could not be converted"), "convert", written);
        }
        m_samples.resize(start + size_t(written));
        return {};
    }

    // Built from a decoded frame, whose layout is authoritative where the container left it unset.
    Result<void> makeResampler(const AVFrame* frame) {
        AVChannelLayout inputLayout{};
        // A layout without speaker positions, or an invalid one, is replaced by FFmpeg's default
        // for the same channel count.
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || av_channel_layout_check(&frame->ch_layout) == 0)
            av_channel_layout_default(&inputLayout, frame->ch_layout.nb_channels);
        else
            av_channel_layout_copy(&inputLayout, &frame->ch_layout);
        // Read before the layout is released below, because av_channel_layout_uninit resets the
        // count to zero.
        const int channels = inputLayout.nb_channels;
        AVChannelLayout mono = AV_CHANNEL_LAYOUT_MONO;
        SwrContext* raw = nullptr;
        int status = swr_alloc_set_opts2(&raw, &mono, AV_SAMPLE_FMT_FLT, AudioFileDecoder::sampleRate, &inputLayout,
                                         AVSampleFormat(frame->format), frame->sample_rate, 0, nullptr);
        av_channel_layout_uninit(&inputLayout);
        m_resampler.reset(raw);
        if (status < 0 || channels < 1)
            return ffmpegFailure(QStringLiteral("its audio format is not supported"), "resampler", status);
        // Mono is the mean of the channels, as for the microphone, rather than FFmpeg's loudness-keeping mix.
        const std::vector<double> matrix(size_t(channels), 1.0 / channels);
        // The matrix has to be set before swr_init, which otherwise builds FFmpeg's own mix.
        if ((status = swr_set_matrix(m_resampler.get(), matrix.data(), channels)) < 0 ||
            (status = swr_init(m_resampler.get())) < 0)
            return ffmpegFailure(QStringLiteral("its audio format is not supported"), "resampler", status);
        return {};
    }

    // What the current converter was built for; a frame that differs in any of the three fields
    // gets a new converter.
    struct InputFormat {
        int sampleRate = 0;
        int channels = 0;
        int sampleFormat = -1;
        bool operator==(const InputFormat&) const = default;
    };

    // The lower bound limits the stretching: at 1000 Hz one input sample becomes 16 at 16 kHz,
    // while 1024 samples claiming 10 Hz would become 1,638,400.
    static constexpr int minSampleRate = 1000;
    static constexpr int maxSampleRate = 768000;
    static constexpr int maxChannels = 64;

    /// The same bounds hold for the header and for every decoded frame; a header may leave the channels unset.
    static bool isPlausible(int rate, int channels, int minChannels) {
        return rate >= minSampleRate && rate <= maxSampleRate && channels >= minChannels && channels <= maxChannels;
    }
    static QString formatDetail(int rate, int channels) {
        return QStringLiteral("%1 Hz, %2 channels").arg(rate).arg(channels);
    }

    QString m_filePath;
    QString m_fileName;
    // Not owned; null when the caller offers no way to cancel.
    const std::atomic_bool* m_cancelled;
    double m_maxDurationSeconds;
    size_t m_maxSamples;
    InputFormat m_inputFormat;
    std::unique_ptr<AVFormatContext, FormatContextFree> m_format;
    std::unique_ptr<AVCodecContext, CodecContextFree> m_codec;
    std::unique_ptr<SwrContext, ResamplerFree> m_resampler;
    int m_streamIndex = -1;
    // Converted samples not yet handed over; without a sink, the entire recording.
    std::vector<float> m_samples;
    // Null in run(), which keeps decodeAll() from handing anything over.
    const AudioFileDecoder::PieceSink* m_sink = nullptr;
    const AudioFileDecoder::HeaderSink* m_header = nullptr;
    size_t m_pieceSamples = 0;
    size_t m_handedOver = 0;
};

} // namespace

namespace {

// FFmpeg would print its own warnings on standard error; every failure reaches the caller as an Error.
void quietenFfmpeg() {
    // The log level is global to the process, so it is set once, even when several threads start
    // decoding together.
    static std::once_flag quiet;
    std::call_once(quiet, [] { av_log_set_level(AV_LOG_QUIET); });
}

} // namespace

// Recognises the failure by its detail text, which tooLong() alone sets in this decoder; the
// message for people can change freely.
bool AudioFileDecoder::isTooLong(const Error& error) { return error.detail == durationBound; }

Result<DecodedAudio> AudioFileDecoder::decode(const QString& filePath, const std::atomic_bool* cancelled,
                                              double maxDurationSeconds) {
    quietenFfmpeg();
    // A Decoding serves a single run, and its destructor releases the FFmpeg objects on success
    // and failure alike.
    return Decoding(filePath, cancelled, maxDurationSeconds).run();
}

Result<double> AudioFileDecoder::decodeInPieces(const QString& filePath, size_t pieceSamples, const PieceSink& sink,
                                                const std::atomic_bool* cancelled, double maxDurationSeconds,
                                                const HeaderSink& header) {
    quietenFfmpeg();
    return Decoding(filePath, cancelled, maxDurationSeconds).runInPieces(pieceSamples, sink, header);
}

} // namespace vantrel
