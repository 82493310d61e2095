// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/ParakeetFixtureModel.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <ggml.h>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace vantrel::test {

namespace {

// Builds a complete random-weight speech model in one sequential pass. write() lays down the
// header, the mel filters, the window and the vocabulary, then the encoder, prediction and joint
// tensors, and takes each shape from the Dimensions a preset or a caller supplies. ModelWriter
// turns those calls into bytes and draws the random weights from a single seeded generator, so the
// order of calls fixes both the file's layout and its values. Failures are collected in the writer
// and reported once, at the end. The last stretch sets the joint network's output rows and biases
// by hand, which decides when a piece beats the blank.
constexpr int32_t melCount = 128;
constexpr int32_t fftSize = 512;
constexpr int32_t windowSize = 400;
constexpr int32_t subsamplingFactor = 8;
constexpr int32_t convKernel = 9;
constexpr int32_t maxTokensPerStep = 10;
// The position in this list is the class the joint network predicts, the value is the number of
// frames to advance. write() stores the list in the file and adds one output row per entry, so
// changing its length also changes the output layer.
const std::vector<uint32_t> durations = {0, 1, 2, 3, 4};

// Pieces the tiny vocabulary cycles through; the first is the unknown token the loader looks for.
const QStringList basePieces = {"<unk>", "▁ka", "▁lo", "ri", "na", "▁te", "s", "▁mi", "o", ".", "▁sa", "ta"};

// Appends values to a file in the machine's own byte order, without padding or separators, so a
// reader has to consume the same fields in the same order. It borrows the QFile, which must be
// open and must outlive the writer.
class ModelWriter {
public:
    ModelWriter(QFile& file, uint32_t seed) : m_file(file), m_random(seed) {}

    void i32(int32_t value) { raw(&value, sizeof value); }
    void u32(uint32_t value) { raw(&value, sizeof value); }
    void floats(const std::vector<float>& values) { raw(values.data(), values.size() * sizeof(float)); }
    void bytes(const QByteArray& data) { raw(data.constData(), static_cast<size_t>(data.size())); }

    // Writes a record without its data. The caller must follow it with exactly as many bytes as
    // the extents and type imply, since no data size is stored from which a reader could find the
    // next record. The first extent is the one that varies fastest, that is, the row length.
    void header(const std::string& name, const std::vector<int32_t>& extents, ggml_type type) {
        i32(static_cast<int32_t>(extents.size()));
        i32(static_cast<int32_t>(name.size()));
        i32(type);
        for (int32_t extent : extents)
            i32(extent);
        raw(name.data(), name.size());
    }

    /// One tensor record: dims, name length, type, extents, name, data.
    void tensor(const std::string& name, const std::vector<int32_t>& extents, ggml_type type,
                const std::vector<float>& values) {
        header(name, extents, type);
        // Quantisation works row by row, so the first extent must be a multiple of the block size.
        // A Q8_0 block packs 32 values into 34 bytes: a {32, 128} matrix becomes 128 rows of 34
        // bytes, 4,352 in all.
        if (type == GGML_TYPE_Q8_0) {
            const int64_t perRow = extents[0];
            const int64_t rows = int64_t(values.size()) / perRow;
            std::vector<uint8_t> blocks(ggml_row_size(type, perRow) * size_t(rows));
            ggml_quantize_chunk(type, values.data(), blocks.data(), 0, rows, perRow, nullptr);
            raw(blocks.data(), blocks.size());
        } else if (type == GGML_TYPE_F16) {
            std::vector<ggml_fp16_t> halves(values.size());
            ggml_fp32_to_fp16_row(values.data(), halves.data(), static_cast<int64_t>(values.size()));
            raw(halves.data(), halves.size() * sizeof(ggml_fp16_t));
        } else {
            floats(values);
        }
    }

    // Each call advances the shared generator, so adding, removing, resizing or reordering a draw
    // changes the weights of all tensors drawn after it, even with the same seed. The distribution
    // is new in each call, so no spare value carries over from one tensor to the next.
    std::vector<float> random(size_t count, float scale) {
        std::normal_distribution<float> normal(0.0f, scale);
        std::vector<float> values(count);
        for (float& value : values)
            value = normal(m_random);
        return values;
    }

    bool ok() const { return m_ok; }

private:
    // After the first short write m_ok stays false and later writes are skipped. Callers can
    // therefore write a whole model without checking each step and ask ok() once.
    void raw(const void* data, size_t size) {
        if (m_ok &&
            m_file.write(static_cast<const char*>(data), static_cast<qint64>(size)) != static_cast<qint64>(size))
            m_ok = false;
    }

    QFile& m_file;
    std::mt19937 m_random;
    bool m_ok = true;
};

// An empty list gives 1, the count for a scalar.
size_t product(const std::vector<int32_t>& extents) {
    size_t count = 1;
    for (int32_t extent : extents)
        count *= static_cast<size_t>(extent);
    return count;
}

// Triangular filters on the mel scale over the FFT's bins.
std::vector<float> melFilters() {
    const int bins = fftSize / 2 + 1;
    auto toMel = [](double hz) { return 2595.0 * std::log10(1.0 + hz / 700.0); };
    auto toHz = [](double mel) { return 700.0 * (std::pow(10.0, mel / 2595.0) - 1.0); };
    // Neighbouring filters share edges: filter m rises from edge m to m + 1 and falls to m + 2,
    // hence two more edges than filters. Edges are evenly spaced in mel and held as fractional bin
    // numbers. The last one is 8000 Hz, or 8000 × 512 / 16000 = 256, which is the last of the 257
    // bins.
    std::vector<double> edges(melCount + 2);
    for (int i = 0; i < melCount + 2; ++i)
        edges[i] = toHz(toMel(8000.0) * i / (melCount + 1)) * fftSize / 16000.0;
    std::vector<float> filters(static_cast<size_t>(melCount) * bins, 0.0f);
    for (int m = 0; m < melCount; ++m) {
        for (int k = 0; k < bins; ++k) {
            // The lower bound on the width keeps the division finite if two edges nearly coincide.
            // Outside the triangle one of the two slopes is negative, and the clamp below turns it
            // into zero.
            const double rise = (k - edges[m]) / std::max(edges[m + 1] - edges[m], 1e-3);
            const double fall = (edges[m + 2] - k) / std::max(edges[m + 2] - edges[m + 1], 1e-3);
            filters[static_cast<size_t>(m) * bins + k] = static_cast<float>(std::max(0.0, std::min(rise, fall)));
        }
    }
    return filters;
}

// The periodic form, divided by the window size rather than by one less: sample 0 is 0, sample 200
// is 1, and the last sample stays just above 0.
std::vector<float> hannWindow() {
    std::vector<float> window(windowSize);
    for (int i = 0; i < windowSize; ++i)
        window[i] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * M_PI * i / windowSize));
    return window;
}

} // namespace

// audioState has to be divisible by audioHeads, because write() sizes the attention biases per
// head: 32 / 2 = 16 here.
ParakeetFixtureModel::Dimensions ParakeetFixtureModel::tiny() {
    return {.vocabulary = 12,
            .audioContext = 1000,
            .audioState = 32,
            .audioHeads = 2,
            .audioLayers = 1,
            .subsamplingChannels = 8,
            .predictionSize = 16,
            .predictionLayers = 1,
            .precision = Precision::single};
}

// The encoder's state of 32 fills exactly one Q8_0 block, so its large matrices are stored in 8
// bits. The prediction size of 16 does not, so write() keeps the prediction and joint-output
// matrices in single precision.
ParakeetFixtureModel::Dimensions ParakeetFixtureModel::tinyWithV3Vocabulary() {
    Dimensions dimensions = tiny();
    dimensions.vocabulary = 8192;
    dimensions.precision = Precision::eightBit;
    return dimensions;
}

// Rows of 1024 and 640 values are 32 and 20 whole Q8_0 blocks, so here the prediction network's
// matrices are quantised as well.
ParakeetFixtureModel::Dimensions ParakeetFixtureModel::standard() {
    return {.vocabulary = 8192,
            .audioContext = 5000,
            .audioState = 1024,
            .audioHeads = 8,
            .audioLayers = 24,
            .subsamplingChannels = 256,
            .predictionSize = 640,
            .predictionLayers = 2,
            .precision = Precision::eightBit,
            .predictionPicksPieces = true};
}

// Past the base list the index cycles through entries 1 to 11, leaving out the unknown token, and
// the token's own number is appended: 12 gives "▁ka12", 13 gives "▁lo13". The base pieces contain
// no digits, so a numbered piece cannot equal one of them.
QStringList ParakeetFixtureModel::vocabulary(int32_t size) {
    // Beyond the base pieces (large vocabularies), numbered variants keep every piece unique.
    QStringList pieces;
    for (int32_t i = 0; i < size; ++i)
        pieces << (i < basePieces.size() ? basePieces[i]
                                         : basePieces[1 + (i - 1) % (basePieces.size() - 1)] + QString::number(i));
    return pieces;
}

// Replaces whatever is at the path. When a write fails partway, the incomplete file stays there,
// so the caller must heed the result.
bool ParakeetFixtureModel::write(const QString& path, const Dimensions& d, uint32_t seed) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    ModelWriter out(file, seed);
    const ggml_type wtype = d.precision == Precision::eightBit ? GGML_TYPE_Q8_0
                            : d.precision == Precision::half   ? GGML_TYPE_F16
                                                               : GGML_TYPE_F32;
    // The loader keeps the prediction and joint matrices in single precision when their rows do not fill
    // whole quantisation blocks.
    const ggml_type predictionType =
        ggml_blck_size(wtype) > 1 && d.predictionSize % ggml_blck_size(wtype) != 0 ? GGML_TYPE_F32 : wtype;
    // One value describes the whole file, though single tensors may differ from it. Each tensor's
    // own type stands in its record.
    const ggml_ftype ftype = d.precision == Precision::eightBit ? GGML_FTYPE_MOSTLY_Q8_0
                             : d.precision == Precision::half   ? GGML_FTYPE_MOSTLY_F16
                                                                : GGML_FTYPE_ALL_F32;

    out.u32(GGML_FILE_MAGIC);
    for (int32_t value : {d.vocabulary, d.audioContext, d.audioState, d.audioHeads, d.audioLayers, melCount})
        out.i32(value);
    out.i32(ftype);
    for (int32_t value : {fftSize, subsamplingFactor, d.subsamplingChannels, convKernel, d.predictionSize,
                          d.predictionLayers, static_cast<int32_t>(durations.size()), maxTokensPerStep})
        out.i32(value);

    out.i32(melCount);
    out.i32(fftSize / 2 + 1);
    out.floats(melFilters());
    out.i32(windowSize);
    out.floats(hannWindow());
    for (uint32_t duration : durations)
        out.u32(duration);

    const QStringList pieces = vocabulary(d.vocabulary);
    out.i32(d.vocabulary);
    for (const QString& piece : pieces) {
        const QByteArray bytes = piece.toUtf8();
        // The length counts UTF-8 bytes, not characters: "▁ka" is 5, because the word-start mark
        // alone takes three.
        out.u32(static_cast<uint32_t>(bytes.size()));
        out.bytes(bytes);
    }

    // Random matrices scaled by their fan-in keep activations near unit size; norms are identities.
    auto weight = [&](const std::string& name, const std::vector<int32_t>& extents, ggml_type type) {
        out.tensor(name, extents, type, out.random(product(extents), 1.0f / std::sqrt(float(extents[0]))));
    };
    auto constant = [&](const std::string& name, const std::vector<int32_t>& extents, float value) {
        out.tensor(name, extents, GGML_TYPE_F32, std::vector<float>(product(extents), value));
    };
    // The pattern must contain "%d"; without it find() returns npos and replace() throws.
    auto layerName = [](const char* pattern, int layer) {
        std::string name(pattern);
        name.replace(name.find("%d"), 2, std::to_string(layer));
        return name;
    };

    const int32_t channels = d.subsamplingChannels;
    const int32_t state = d.audioState;
    // The mel bins left after subsampling are flattened together with the channels: 128 / 8 × 8 =
    // 128 inputs in the tiny model, 16 × 256 = 4096 in the standard one.
    weight("encoder.pre_encode.out.weight", {melCount / subsamplingFactor * channels, state}, wtype);
    constant("encoder.pre_encode.out.bias", {state}, 0.0f);
    for (const char* conv : {"0", "2", "5"}) {
        weight(std::string("encoder.pre_encode.conv.") + conv + ".weight", {3, 3, 1, channels}, GGML_TYPE_F32);
        constant(std::string("encoder.pre_encode.conv.") + conv + ".bias", {1, 1, channels, 1}, 0.0f);
    }
    for (const char* conv : {"3", "6"}) {
        weight(std::string("encoder.pre_encode.conv.") + conv + ".weight", {1, 1, channels, channels}, GGML_TYPE_F32);
        constant(std::string("encoder.pre_encode.conv.") + conv + ".bias", {1, 1, channels, 1}, 0.0f);
    }

    for (int layer = 0; layer < d.audioLayers; ++layer) {
        auto name = [&](const char* pattern) { return layerName(pattern, layer); };
        for (const char* norm :
             {"norm_feed_forward1", "norm_conv", "norm_self_att", "norm_feed_forward2", "norm_out"}) {
            constant(name((std::string("encoder.layers.%d.") + norm + ".weight").c_str()), {state}, 1.0f);
            constant(name((std::string("encoder.layers.%d.") + norm + ".bias").c_str()), {state}, 0.0f);
        }
        for (const char* ff : {"feed_forward1", "feed_forward2"}) {
            weight(name((std::string("encoder.layers.%d.") + ff + ".linear1.weight").c_str()), {state, 4 * state},
                   wtype);
            weight(name((std::string("encoder.layers.%d.") + ff + ".linear2.weight").c_str()), {4 * state, state},
                   wtype);
        }
        weight(name("encoder.layers.%d.conv.pointwise_conv1.weight"), {state, 2 * state}, wtype);
        weight(name("encoder.layers.%d.conv.depthwise_conv.weight"), {convKernel, state}, GGML_TYPE_F32);
        constant(name("encoder.layers.%d.conv.batch_norm.weight"), {state}, 1.0f);
        constant(name("encoder.layers.%d.conv.batch_norm.bias"), {state}, 0.0f);
        constant(name("encoder.layers.%d.conv.batch_norm.running_mean"), {state}, 0.0f);
        constant(name("encoder.layers.%d.conv.batch_norm.running_var"), {state}, 1.0f);
        // An integer tensor, which tensor() cannot write because it takes floats. The header and
        // its single value are therefore written separately.
        out.header(name("encoder.layers.%d.conv.batch_norm.num_batches_tracked"), {1}, GGML_TYPE_I32);
        out.i32(0);
        weight(name("encoder.layers.%d.conv.pointwise_conv2.weight"), {state, state}, wtype);
        for (const char* bias : {"pos_bias_u", "pos_bias_v"})
            constant(name((std::string("encoder.layers.%d.self_attn.") + bias).c_str()),
                     {state / d.audioHeads, d.audioHeads}, 0.0f);
        for (const char* projection : {"linear_q", "linear_k", "linear_v", "linear_out", "linear_pos"})
            weight(name((std::string("encoder.layers.%d.self_attn.") + projection + ".weight").c_str()), {state, state},
                   wtype);
    }

    const int32_t hidden = d.predictionSize;
    // One row more than the vocabulary, for the blank, whose index is the vocabulary size.
    weight("decoder.prediction.embed.weight", {hidden, d.vocabulary + 1}, predictionType);
    // Strong recurrent weights make the prediction network's state wander from piece to piece, so that
    // pieces it picks do not settle into one.
    const float recurrentGain = d.predictionPicksPieces ? 3.0f : 1.0f;
    for (int layer = 0; layer < d.predictionLayers; ++layer) {
        // The factor 4 covers the LSTM's three gates and its cell candidate, stacked in one
        // matrix.
        weight(layerName("decoder.prediction.dec_rnn.lstm.weight_ih_l%d", layer), {hidden, 4 * hidden}, predictionType);
        out.tensor(layerName("decoder.prediction.dec_rnn.lstm.weight_hh_l%d", layer), {hidden, 4 * hidden},
                   predictionType, out.random(size_t(hidden) * 4 * hidden, recurrentGain / std::sqrt(float(hidden))));
        constant(layerName("decoder.prediction.dec_rnn.lstm.bias_h_l%d", layer), {4 * hidden}, 0.0f);
    }
    // Rows are the pieces, then the blank, then the durations. With 12 pieces that makes 18 rows:
    // 0 to 11, 12, and 13 to 17.
    const int32_t outputs = d.vocabulary + 1 + static_cast<int32_t>(durations.size());
    const int32_t blank = d.vocabulary;
    // Rows 1 to 6 are "▁ka", "▁lo", "ri", "na", "▁te" and "s", a mix of word starts and
    // continuations. Row 0, the unknown token, is left out.
    const auto favoured = [](int32_t row) { return row >= 1 && row <= 6; };
    std::vector<float> outputWeights;
    // Pieces that are not favoured keep this low bias, well below the blank's 0.5, so they seldom
    // win.
    std::vector<float> outputBias(outputs, -4.0f);
    if (d.predictionPicksPieces) {
        // The joint's first half of units hears only the audio, the second only the prediction network. The
        // favoured pieces lean alike on the audio half, which tells speech (a large sum) from all-zero audio
        // (exactly zero), and differ only on the prediction half, so the pieces so far pick the next one; that
        // half alone stays below the blank. Every step lasts three frames.
        const int32_t half = hidden / 2;
        std::vector<float> pred = out.random(size_t(hidden) * hidden, 1.0f / std::sqrt(float(hidden)));
        // A row holds the weights into one joint unit, so clearing the first rows here and the
        // last rows of the encoder matrix below gives each unit a single source.
        std::fill_n(pred.begin(), size_t(half) * hidden, 0.0f);
        std::vector<float> enc = out.random(size_t(hidden) * state, 1.0f / std::sqrt(float(state)));
        std::fill(enc.begin() + long(half) * state, enc.end(), 0.0f);
        out.tensor("joint.pred.weight", {hidden, hidden}, predictionType, pred);
        constant("joint.pred.bias", {hidden}, 0.0f);
        out.tensor("joint.enc.weight", {state, hidden}, wtype, enc);
        constant("joint.enc.bias", {hidden}, 0.0f);
        outputWeights = out.random(size_t(hidden) * outputs, 1.0f / std::sqrt(float(hidden)));
        for (int32_t row = 0; row < blank; ++row) {
            if (!favoured(row))
                continue;
            const auto weights = outputWeights.begin() + long(row) * hidden;
            std::fill_n(weights, half, 0.45f);
            // Zero-sum on the prediction half: the prediction's units are never negative, and their common
            // level would otherwise favour one piece throughout.
            const float mean = std::accumulate(weights + half, weights + hidden, 0.0f) / float(hidden - half);
            std::for_each(weights + half, weights + hidden, [mean](float& weight) { weight -= mean; });
            // With nothing from the prediction half, a favoured piece overtakes the blank once its
            // audio units sum to more than about 3.3: -1 + 0.45 × 3.4 = 0.53, against 0.5.
            outputBias[row] = -1.0f;
        }
        for (int i = 0; i < static_cast<int>(durations.size()); ++i)
            outputBias[blank + 1 + i] = durations[i] == 3 ? 2.0f : 0.0f;
        // The blank's and the durations' rows hear nothing: their biases decide.
        std::fill(outputWeights.begin() + long(blank) * hidden, outputWeights.end(), 0.0f);
    } else {
        // The joint network hears the prediction network only faintly, and its token rows lean positive while
        // the blank's row is zero: all-zero audio (whose encoding is exactly zero) decodes to blanks, speech to
        // a steady stream of a few word-start and continuation pieces. Durations of two or three frames win.
        out.tensor("joint.pred.weight", {hidden, hidden}, predictionType,
                   out.random(size_t(hidden) * hidden, 0.05f / std::sqrt(float(hidden))));
        constant("joint.pred.bias", {hidden}, 0.0f);
        weight("joint.enc.weight", {state, hidden}, wtype);
        constant("joint.enc.bias", {hidden}, 0.0f);
        outputWeights = out.random(size_t(hidden) * outputs, 1.0f / std::sqrt(float(hidden)));
        for (int32_t row = 0; row < blank; ++row) {
            // The lean is added to the random weights instead of replacing them, so the favoured
            // rows still differ and the audio can choose among them.
            for (int32_t column = 0; column < hidden; ++column)
                outputWeights[size_t(row) * hidden + column] += favoured(row) ? 0.45f : 0.0f;
            if (favoured(row))
                outputBias[row] = -1.0f;
        }
        // Clears the blank's row alone. The duration rows keep their random weights, which settle
        // the choice between the two durations with equal bias.
        std::fill_n(outputWeights.begin() + long(blank) * hidden, hidden, 0.0f);
        for (int i = 0; i < static_cast<int>(durations.size()); ++i)
            outputBias[blank + 1 + i] = (durations[i] == 2 || durations[i] == 3) ? 2.0f : 0.0f;
    }
    // Set after both branches, as the bar a favoured piece has to clear from its own bias of -1.
    outputBias[blank] = 0.5f;
    out.tensor("joint.joint_net.2.weight", {hidden, outputs}, predictionType, outputWeights);
    out.tensor("joint.joint_net.2.bias", {outputs}, GGML_TYPE_F32, outputBias);

    // QFile buffers its output, so a full disk may show up only when the buffer is flushed. That
    // makes flush() part of the result.
    return out.ok() && file.error() == QFileDevice::NoError && file.flush();
}

} // namespace vantrel::test
