// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/LlamaModel.h"

#include "core/Log.h"
#include "platform/LlamaContext.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <gguf.h>
#include <llama.h>
#include <mutex>

// Loads a GGUF model for the CPU and supplies what a chat turn needs from it: the rendered prompt,
// its tokens, the text of a token and a context to compute in. memoryNeed() estimates the cost
// from the file header alone, while kvCacheBytes() and weightBytes() ask the loaded model. load()
// gives out a model only if it has a chat template. Contexts are lent by takeContext() and come
// back through returnContext() to a list guarded by m_mutex, so a later turn can find its cached
// prefix there.
VANTREL_LOG_CATEGORY(lcLocalRuntime, "LocalRuntime")

namespace vantrel {

namespace {

// llama.cpp's own lines hold file and tensor facts, never prompts: only its warnings and errors are kept.
void forwardLog(ggml_log_level level, const char* text, void*) {
    // The text is passed as an argument, not as the format, so percent signs in it do no harm.
    // Trimming removes the line end llama.cpp adds.
    if (level == GGML_LOG_LEVEL_ERROR || level == GGML_LOG_LEVEL_WARN)
        qCWarning(lcLocalRuntime, "%s", QByteArray(text).trimmed().constData());
}

void initialiseRuntime() {
    // memoryNeed() and load() may both come first, and from different threads; call_once lets one
    // of them do the set-up while the others wait. The log hook is set before the backend starts,
    // so messages from the start pass through it too.
    static std::once_flag once;
    std::call_once(once, [] {
        llama_log_set(forwardLog, nullptr);
        llama_backend_init();
    });
}

std::string metaValue(const llama_model* model, const std::string& key) {
    char buffer[256];
    const int32_t length = llama_model_meta_val_str(model, key.c_str(), buffer, sizeof buffer);
    // The returned length is that of the whole value, even when the buffer cut it short. A value
    // of 300 characters gives 300 here, but only 255 were stored. A missing key gives a negative
    // length and so an empty string.
    return length < 0 ? std::string() : std::string(buffer, std::min<size_t>(size_t(length), sizeof buffer - 1));
}

// 16-bit keys and values for every layer, key-value head and position.
uint64_t cacheBytes(uint64_t layers, uint64_t kvHeads, uint64_t keyLength, uint64_t valueLength, int contextTokens) {
    // Two bytes for each 16-bit number. 32 layers, 4096 tokens, 8 key-value heads and lengths of
    // 128 + 128 give 32 * 4096 * 8 * 256 * 2 = 536870912 bytes, or 512 MiB. Multiplying in 64 bits
    // keeps such sums from overflowing an int.
    return layers * uint64_t(contextTokens) * kvHeads * (keyLength + valueLength) * 2;
}

struct GgufFree {
    void operator()(gguf_context* context) const { gguf_free(context); }
};

// An unsigned whole number of the header; 0 when it is missing or of another kind.
uint64_t headerNumber(const gguf_context* header, const std::string& key) {
    const int64_t id = gguf_find_key(header, key.c_str());
    if (id < 0)
        return 0;
    switch (gguf_get_kv_type(header, id)) {
    case GGUF_TYPE_UINT32:
        return gguf_get_val_u32(header, id);
    case GGUF_TYPE_INT32:
        // A negative number becomes 0, that is missing; cast directly, -1 would turn into an
        // enormous count.
        return uint64_t(std::max(0, gguf_get_val_i32(header, id)));
    case GGUF_TYPE_UINT64:
        return gguf_get_val_u64(header, id);
    default:
        return 0;
    }
}

} // namespace

Result<LlamaModel::MemoryNeed> LlamaModel::memoryNeed(const QString& path, int contextTokens) {
    initialiseRuntime();
    const Error unreadable = Error::failure(QStringLiteral("The local model's file could not be read."),
                                            QStringLiteral("no readable GGUF header at %1").arg(path));
    // The first field asks for metadata without tensor data, so even a file of many gigabytes is
    // checked quickly and with little memory.
    gguf_init_params params{true, nullptr};
    std::unique_ptr<gguf_context, GgufFree> header(gguf_init_from_file(QFile::encodeName(path).constData(), params));
    if (!header)
        return unreadable;
    const int64_t architectureKey = gguf_find_key(header.get(), "general.architecture");
    if (architectureKey < 0 || gguf_get_kv_type(header.get(), architectureKey) != GGUF_TYPE_STRING)
        return unreadable;
    const std::string architecture = gguf_get_val_str(header.get(), architectureKey);
    // Keys start with the architecture's name: for "llama", ".block_count" is looked up as
    // "llama.block_count".
    auto number = [&](const char* name) { return headerNumber(header.get(), architecture + name); };
    const uint64_t layers = number(".block_count");
    const uint64_t heads = number(".attention.head_count");
    const uint64_t kvHeads = number(".attention.head_count_kv");
    uint64_t keyLength = number(".attention.key_length");
    uint64_t valueLength = number(".attention.value_length");
    // Without an explicit length the embedding is split evenly among the heads: 4096 / 32 gives
    // 128. The test on `heads` prevents a division by zero.
    if (keyLength == 0 && heads > 0)
        keyLength = number(".embedding_length") / heads;
    if (valueLength == 0)
        valueLength = keyLength;
    // With either at 0 the estimate would be 0 bytes and look like a model that needs no cache, so
    // the header counts as unreadable.
    if (layers == 0 || keyLength == 0)
        return unreadable;
    // Without a key-value head count of its own, or with one stored as an array, the model is
    // taken to have one key-value head per attention head.
    return MemoryNeed{uint64_t(QFileInfo(path).size()),
                      cacheBytes(layers, kvHeads > 0 ? kvHeads : heads, keyLength, valueLength, contextTokens)};
}

LlamaModel::LlamaModel(llama_model* model, std::string chatTemplate)
    : m_model(model), m_vocab(llama_model_get_vocab(model)), m_chatTemplate(std::move(chatTemplate)) {
    // The marker counts only if the whole result is a single token, including special tokens that
    // tokenize() adds. endsGeneration() then also accepts it in models that do not list it as an
    // end token.
    const std::vector<int32_t> imEnd = tokenize("<|im_end|>");
    if (imEnd.size() == 1)
        m_imEnd = imEnd.front();
}

LlamaModel::~LlamaModel() {
    // The idle contexts were made from this model and must be freed before it.
    m_idle.clear();
    llama_model_free(m_model);
}

Result<std::shared_ptr<const LlamaModel>> LlamaModel::load(const QString& path, const std::atomic_bool* cancelled) {
    initialiseRuntime();
    if (!QFile::exists(path))
        return Error::failure(QStringLiteral("The local model file is missing."),
                              QStringLiteral("no file at %1").arg(path));
    llama_model_params params = llama_model_default_params();
    params.n_gpu_layers = 0;
    // llama.cpp stops loading when this returns false. Without a flag to read, loading runs to its
    // end.
    params.progress_callback = [](float, void* flag) {
        return !(flag && static_cast<const std::atomic_bool*>(flag)->load());
    };
    params.progress_callback_user_data = const_cast<std::atomic_bool*>(cancelled);
    llama_model* model = llama_model_load_from_file(QFile::encodeName(path).constData(), params);
    // Comes before the null check, because an aborted load also returns null and would otherwise
    // be reported as a damaged file. A cancel may also arrive just after a successful load, so the
    // model may need freeing.
    if (cancelled && cancelled->load()) {
        if (model)
            llama_model_free(model);
        return Error::cancelled();
    }
    if (!model)
        return Error::failure(
            QStringLiteral("The local model could not be loaded: its file is damaged or not a GGUF model. Remove the "
                           "model's folder and choose the local back end again to download it."),
            QStringLiteral("llama.cpp could not load %1").arg(path));
    const char* chatTemplate = llama_model_chat_template(model, nullptr);
    if (!chatTemplate || !*chatTemplate) {
        // No LlamaModel owns the handle yet, so it must be freed by hand on this way out.
        llama_model_free(model);
        return Error::failure(QStringLiteral("The local model has no chat template, so it cannot be used."),
                              QStringLiteral("no tokenizer.chat_template in %1").arg(path));
    }
    return std::shared_ptr<const LlamaModel>(new LlamaModel(model, chatTemplate));
}

Result<std::string> LlamaModel::chatPrompt(const QString& instructions, const QString& user) const {
    // The chat messages hold bare pointers into these two arrays, so both must live until the last
    // template call.
    const QByteArray system = instructions.toUtf8();
    const QByteArray message = user.toUtf8();
    std::vector<llama_chat_message> chat;
    if (!system.isEmpty())
        chat.push_back({"system", system.constData()});
    // The `true` in the template calls below appends the opening of the assistant's turn, so the
    // model answers instead of continuing the user's text.
    chat.push_back({"user", message.constData()});
    std::vector<char> buffer(size_t(2 * (system.size() + message.size()) + 256));
    int32_t length = llama_chat_apply_template(m_chatTemplate.c_str(), chat.data(), chat.size(), true, buffer.data(),
                                               int32_t(buffer.size()));
    // The call returns the length it needs, even if that is more than fits. For 100 bytes of text
    // the first buffer has 456; if the result takes 600, the buffer grows to 600 and the template
    // is applied again.
    if (length > int32_t(buffer.size())) {
        buffer.resize(size_t(length));
        length = llama_chat_apply_template(m_chatTemplate.c_str(), chat.data(), chat.size(), true, buffer.data(),
                                           int32_t(buffer.size()));
    }
    if (length < 0)
        return Error::failure(QStringLiteral("The local model's chat template is not supported."),
                              QStringLiteral("llama_chat_apply_template failed"));
    // The length is given explicitly because the buffer is not relied on to end in a null byte.
    return std::string(buffer.data(), size_t(length));
}

std::vector<int32_t> LlamaModel::tokenize(const std::string& text) const {
    std::vector<int32_t> tokens(text.size() + 8);
    // The last two arguments add the vocabulary's special tokens and read markers written in the
    // text, such as those of the chat template, as single tokens.
    int32_t count =
        llama_tokenize(m_vocab, text.data(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()), true, true);
    // A negative count is the size needed: -40 means that 40 tokens did not fit, so the second
    // call gets room for exactly 40.
    if (count < 0) {
        tokens.resize(size_t(-count));
        count = llama_tokenize(m_vocab, text.data(), int32_t(text.size()), tokens.data(), int32_t(tokens.size()), true,
                               true);
    }
    tokens.resize(size_t(std::max(count, 0)));
    return tokens;
}

std::string LlamaModel::piece(int32_t token) const {
    char buffer[128];
    // The final `false` renders control tokens as nothing, so markers do not show up in the reply.
    // A negative length is again the size needed, and the second call uses a buffer of that size.
    int32_t length = llama_token_to_piece(m_vocab, token, buffer, sizeof buffer, 0, false);
    if (length >= 0)
        return std::string(buffer, size_t(length));
    std::string large(size_t(-length), '\0');
    length = llama_token_to_piece(m_vocab, token, large.data(), int32_t(large.size()), 0, false);
    large.resize(size_t(std::max(length, 0)));
    return large;
}

bool LlamaModel::endsGeneration(int32_t token) const { return llama_vocab_is_eog(m_vocab, token) || token == m_imEnd; }

bool LlamaModel::isText(int32_t token) const {
    // Added tokens ("user-defined": markers, and the "[PAD…]" fillers of a vocabulary) are no text either.
    const int attributes = llama_vocab_get_attr(m_vocab, token);
    // Needs a text attribute and none of the excluding ones. generate() counts tokens that fail
    // this test to recognise damaged weights.
    return (attributes & (LLAMA_TOKEN_ATTR_NORMAL | LLAMA_TOKEN_ATTR_BYTE)) != 0 &&
           (attributes & (LLAMA_TOKEN_ATTR_UNKNOWN | LLAMA_TOKEN_ATTR_UNUSED | LLAMA_TOKEN_ATTR_CONTROL |
                          LLAMA_TOKEN_ATTR_USER_DEFINED)) == 0;
}

uint64_t LlamaModel::kvCacheBytes(int contextTokens) const {
    const std::string architecture = metaValue(m_model, "general.architecture");
    // At least 1, since it divides the embedding size below.
    const int heads = std::max(1, llama_model_n_head(m_model));
    // A missing key comes back as an empty string, which atoi reads as 0, and the fallback below
    // applies.
    int keyLength = std::atoi(metaValue(m_model, architecture + ".attention.key_length").c_str());
    int valueLength = std::atoi(metaValue(m_model, architecture + ".attention.value_length").c_str());
    if (keyLength <= 0)
        keyLength = llama_model_n_embd(m_model) / heads;
    if (valueLength <= 0)
        valueLength = keyLength;
    return cacheBytes(uint64_t(llama_model_n_layer(m_model)), uint64_t(llama_model_n_head_kv(m_model)),
                      uint64_t(keyLength), uint64_t(valueLength), contextTokens);
}

uint64_t LlamaModel::weightBytes() const { return llama_model_size(m_model); }

Result<std::unique_ptr<LlamaContext>> LlamaModel::takeContext(int contextTokens, int threads) const {
    {
        QMutexLocker lock(&m_mutex);
        // Only the size has to match; `threads` matters only when a new context is made. Taking
        // the context off the list gives the caller sole use of it.
        const auto it = std::find_if(m_idle.begin(), m_idle.end(), [contextTokens](const auto& context) {
            return context->contextTokens() == contextTokens;
        });
        if (it != m_idle.end()) {
            std::unique_ptr<LlamaContext> context = std::move(*it);
            m_idle.erase(it);
            return context;
        }
    }
    // Made outside the lock, so other threads can take and return contexts during this slow step.
    return LlamaContext::create(*this, contextTokens, threads);
}

void LlamaModel::returnContext(std::unique_ptr<LlamaContext> context) const {
    QMutexLocker lock(&m_mutex);
    // At most one idle context is kept for each size. A second one is freed when the parameter
    // goes out of scope, after the lock is released.
    for (const auto& idle : m_idle) {
        if (idle->contextTokens() == context->contextTokens())
            return;
    }
    m_idle.push_back(std::move(context));
}

int LlamaModel::freeIdleContexts() const {
    std::vector<std::unique_ptr<LlamaContext>> freed;
    {
        QMutexLocker lock(&m_mutex);
        // Swapping the list out keeps the lock short: the contexts are freed when `freed` goes out
        // of scope, with the mutex already open. Contexts on loan are not on the list and are not
        // touched.
        freed.swap(m_idle);
    }
    return int(freed.size());
}

int LlamaModel::idleContexts() const {
    QMutexLocker lock(&m_mutex);
    return int(m_idle.size());
}

} // namespace vantrel
