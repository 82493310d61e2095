// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/QwenFixtureModel.h"

#include <QFile>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <ggml.h>
#include <gguf.h>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace vantrel::test {

namespace {

// Builds a loadable GGUF model in two passes over one list of tensor plans. The first pass
// declares each tensor's name, type and shape in the header, after the vocabulary's keys and the
// qwen3 settings have been put there; the second computes the values block by block and appends
// them to the file. Both passes must walk the list in the same order, because the header fixes
// where each tensor's data lies. The values come from functions of row and column, so the same
// seed and dimensions give the same weights.
const char* chatMlTemplate =
    "{% for message in messages %}{{'<|im_start|>' + message['role'] + '\\n' + message['content'] + '<|im_end|>' + "
    "'\\n'}}{% endfor %}{% if add_generation_prompt %}{{ '<|im_start|>assistant\\n' }}{% endif %}";

// `columns` is the dimension that lies contiguous in memory, which for a weight matrix is its
// input width; `rows` is the output width. `value` is called only while the file is written, long
// after the plan was made, so it must own what it captures.
struct TensorPlan {
    std::string name;
    int64_t columns; ///< ne0
    int64_t rows;    ///< ne1 (1 for vectors)
    ggml_type type;
    std::function<float(int64_t row, int64_t column)> value;
};

// Returns the index of the token whose text matches exactly, or -1. The caller compares the result
// with row numbers, so -1 matches no row and the end-of-turn row is then filled like the others.
int64_t findToken(const gguf_context* vocab, const char* text) {
    const int64_t key = gguf_find_key(vocab, "tokenizer.ggml.tokens");
    const size_t count = gguf_get_arr_n(vocab, key);
    for (size_t i = 0; i < count; ++i) {
        if (std::string(gguf_get_arr_str(vocab, key, i)) == text)
            return int64_t(i);
    }
    return -1;
}

} // namespace

// The 32 heads of 128 make 4,096 query columns, wider than the embedding of 2,560. The head size
// therefore has to be stated and cannot be derived as 2,560 / 32 = 80.
QwenFixtureModel::Dimensions QwenFixtureModel::qwen3FourB() {
    Dimensions d;
    d.embedding = 2560;
    d.layers = 36;
    d.heads = 32;
    d.kvHeads = 8;
    d.headSize = 128;
    d.feedForward = 9728;
    return d;
}

QString QwenFixtureModel::vocabularyPath() { return QStringLiteral(VANTREL_QWEN2_VOCAB); }

bool QwenFixtureModel::write(const QString& path, const Dimensions& d, uint32_t seed) {
    // `true` is no_alloc: only the metadata is wanted from this file, no tensor data.
    gguf_init_params readParams{true, nullptr};
    gguf_context* vocab = gguf_init_from_file(QFile::encodeName(vocabularyPath()).constData(), readParams);
    if (!vocab)
        return false;
    const int64_t vocabulary = int64_t(gguf_get_arr_n(vocab, gguf_find_key(vocab, "tokenizer.ggml.tokens")));
    const int64_t imEnd = findToken(vocab, "<|im_end|>");

    gguf_context* out = gguf_init_empty();
    // Copies the vocabulary's keys, which is why `vocab` can be freed right after. It comes before
    // the settings below so that they replace keys of the same name, such as the architecture.
    gguf_set_kv(out, vocab);
    gguf_free(vocab);
    gguf_set_val_str(out, "general.architecture", "qwen3");
    gguf_set_val_str(out, "general.name", "vantrel-fixture");
    gguf_set_val_u32(out, "qwen3.block_count", uint32_t(d.layers));
    gguf_set_val_u32(out, "qwen3.context_length", 40960);
    gguf_set_val_u32(out, "qwen3.embedding_length", uint32_t(d.embedding));
    gguf_set_val_u32(out, "qwen3.feed_forward_length", uint32_t(d.feedForward));
    gguf_set_val_u32(out, "qwen3.attention.head_count", uint32_t(d.heads));
    gguf_set_val_u32(out, "qwen3.attention.head_count_kv", uint32_t(d.kvHeads));
    gguf_set_val_u32(out, "qwen3.attention.key_length", uint32_t(d.headSize));
    gguf_set_val_u32(out, "qwen3.attention.value_length", uint32_t(d.headSize));
    gguf_set_val_f32(out, "qwen3.attention.layer_norm_rms_epsilon", 1e-6f);
    gguf_set_val_f32(out, "qwen3.rope.freq_base", 1000000.0f);
    // Without the removal, a template that came along with the vocabulary's keys would stay in a
    // model meant to have none.
    if (d.chatTemplate)
        gguf_set_val_str(out, "tokenizer.chat_template", chatMlTemplate);
    else
        gguf_remove_key(out, "tokenizer.chat_template");

    // The k-quant types pack 256 values to a block, so a row must be a multiple of 256 long.
    // 2,560, 4,096 and 9,728 are; the 64 and 128 of the tiny shape are not, and it keeps plain
    // floats.
    const bool large = d.embedding >= 1024;
    const ggml_type matrix = large ? GGML_TYPE_Q4_K : GGML_TYPE_F32;
    const ggml_type precise = large ? GGML_TYPE_Q6_K : GGML_TYPE_F32;
    const ggml_type embeddings = large ? GGML_TYPE_Q6_K : GGML_TYPE_F16;
    const int64_t q = int64_t(d.heads) * d.headSize;
    const int64_t kv = int64_t(d.kvHeads) * d.headSize;

    // Every value is a pure function of its place, so tensors can be made one at a time while writing.
    auto noise = [seed](uint64_t tensor, float scale) {
        return [seed, tensor, scale](int64_t row, int64_t column) {
            // Seed, tensor, row and column are folded into one number and then scrambled, so that
            // neighbouring places get unrelated values.
            uint64_t x =
                (uint64_t(seed) << 40) ^ (tensor << 32) ^ (uint64_t(row) * 0x9E3779B97F4A7C15ull) ^ uint64_t(column);
            x ^= x >> 33;
            x *= 0xff51afd7ed558ccdull;
            x ^= x >> 33;
            x *= 0xc4ceb9fe1a85ec53ull;
            x ^= x >> 33;
            // The remainder runs from 0 to 2,000,000, which maps to -1 to 1 before scaling:
            // 1,500,000 at scale 0.1 gives 0.05.
            return scale * (float(x % 2000001) / 1000000.0f - 1.0f);
        };
    };
    const float shared = 1.0f;
    std::vector<TensorPlan> plans;
    plans.push_back(
        {"token_embd.weight", d.embedding, vocabulary, embeddings, [noise, shared](int64_t row, int64_t column) {
             return (column == 0 ? shared : 0.0f) + noise(1, 0.05f)(row, column);
         }});
    plans.push_back({"output_norm.weight", d.embedding, 1, GGML_TYPE_F32, [](int64_t, int64_t) { return 1.0f; }});
    const float endLogit = d.endOfTurnLogit;
    const float width = std::sqrt(float(d.embedding));
    // The final normalisation gives the hidden state a length of about sqrt(embedding), lying
    // mostly along column 0. Dividing by that width cancels it: in the tiny shape a value of 10 is
    // stored as 10 / 8 = 1.25, and 1.25 times a component near 8 gives a logit near 10.
    plans.push_back({"output.weight", d.embedding, vocabulary, embeddings,
                     [noise, imEnd, endLogit, width](int64_t row, int64_t column) {
                         if (row == imEnd && endLogit > 0.0f)
                             return column == 0 ? endLogit / width : 0.0f;
                         return noise(2, 0.1f)(row, column);
                     }});
    const float scale = d.layerSpread;
    // The declared return type is needed because the two branches return different lambda types.
    // `d` is captured by reference but read only during planning; the functions handed back hold
    // copies.
    auto layerNoise = [noise, &d](uint64_t tensor, float spread) -> std::function<float(int64_t, int64_t)> {
        if (d.nanLayers)
            return [](int64_t, int64_t) { return std::numeric_limits<float>::quiet_NaN(); };
        return noise(tensor, spread);
    };
    for (int32_t layer = 0; layer < d.layers; ++layer) {
        const std::string prefix = "blk." + std::to_string(layer) + ".";
        // Steps of 16 keep the noise streams apart: layer 0 uses 17 to 23, layer 1 uses 33 to 39,
        // and 1 and 2 belong to the embeddings and the output.
        const uint64_t id = 16 + uint64_t(layer) * 16;
        const bool half = layer % 2 == 0;
        auto one = [](int64_t, int64_t) { return 1.0f; };
        plans.push_back({prefix + "attn_norm.weight", d.embedding, 1, GGML_TYPE_F32, one});
        plans.push_back({prefix + "attn_q.weight", d.embedding, q, matrix, layerNoise(id + 1, scale)});
        plans.push_back({prefix + "attn_k.weight", d.embedding, kv, matrix, layerNoise(id + 2, scale)});
        plans.push_back(
            {prefix + "attn_v.weight", d.embedding, kv, half ? precise : matrix, layerNoise(id + 3, scale)});
        plans.push_back({prefix + "attn_output.weight", q, d.embedding, matrix, layerNoise(id + 4, scale)});
        plans.push_back({prefix + "attn_q_norm.weight", d.headSize, 1, GGML_TYPE_F32, one});
        plans.push_back({prefix + "attn_k_norm.weight", d.headSize, 1, GGML_TYPE_F32, one});
        plans.push_back({prefix + "ffn_norm.weight", d.embedding, 1, GGML_TYPE_F32, one});
        plans.push_back({prefix + "ffn_gate.weight", d.embedding, d.feedForward, matrix, layerNoise(id + 5, scale)});
        plans.push_back({prefix + "ffn_up.weight", d.embedding, d.feedForward, matrix, layerNoise(id + 6, scale)});
        plans.push_back({prefix + "ffn_down.weight", d.feedForward, d.embedding, half ? precise : matrix,
                         layerNoise(id + 7, scale)});
    }

    // no_alloc again: this context holds tensor descriptions only, so its size depends on the
    // number of plans and not on the size of the model.
    ggml_init_params metaParams{ggml_tensor_overhead() * (plans.size() + 1), nullptr, true};
    ggml_context* meta = ggml_init(metaParams);
    for (const TensorPlan& plan : plans) {
        ggml_tensor* tensor = plan.rows == 1 ? ggml_new_tensor_1d(meta, plan.type, plan.columns)
                                             : ggml_new_tensor_2d(meta, plan.type, plan.columns, plan.rows);
        ggml_set_name(tensor, plan.name.c_str());
        gguf_add_tensor(out, tensor);
    }

    // Stays false if the file cannot be opened. A write that fails later leaves the partial file
    // at `path`.
    bool ok = false;
    if (FILE* file = std::fopen(QFile::encodeName(path).constData(), "wb")) {
        ok = gguf_write_to_file_ptr(out, file, true);
        const size_t alignment = gguf_get_alignment(out);
        std::vector<float> rows;
        std::vector<char> bytes;
        for (size_t i = 0; ok && i < plans.size(); ++i) {
            const TensorPlan& plan = plans[i];
            // One block of rows at a time keeps the memory small for the large shapes.
            const int64_t block = std::max<int64_t>(1, (int64_t(1) << 22) / plan.columns);
            // A block is about 4 million floats, or 16 MiB: 1,638 rows at 2,560 columns. `value`
            // gets the row within the whole tensor, `start + r`, so the block size has no effect
            // on the weights.
            for (int64_t start = 0; ok && start < plan.rows; start += block) {
                const int64_t count = std::min(block, plan.rows - start);
                rows.resize(size_t(count * plan.columns));
                for (int64_t r = 0; r < count; ++r)
                    for (int64_t c = 0; c < plan.columns; ++c)
                        rows[size_t(r * plan.columns + c)] = plan.value(start + r, c);
                bytes.resize(ggml_row_size(plan.type, plan.columns) * size_t(count));
                if (plan.type == GGML_TYPE_F32)
                    std::memcpy(bytes.data(), rows.data(), bytes.size());
                else
                    ggml_quantize_chunk(plan.type, rows.data(), bytes.data(), 0, count, plan.columns, nullptr);
                ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
            }
            // Each tensor's data must fill up to the alignment, where the header expects the next
            // one. With an alignment of 32, 100 bytes need 28 more; the outer remainder turns a
            // full 32 into 0 for a size that already fits.
            const size_t size = ggml_row_size(plan.type, plan.columns) * size_t(plan.rows);
            const std::vector<char> padding((alignment - size % alignment) % alignment, 0);
            // An empty vector's data() may be null, which fwrite must not be given.
            ok = ok && (padding.empty() || std::fwrite(padding.data(), 1, padding.size(), file) == padding.size());
        }
        // fclose stands first so that it runs even after a failure, and because buffered data may
        // fail to reach the disk only here.
        ok = std::fclose(file) == 0 && ok;
    }
    ggml_free(meta);
    gguf_free(out);
    return ok;
}

} // namespace vantrel::test
