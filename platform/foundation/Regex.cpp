#include "platform/foundation/Regex.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

// Bounds the work of one search: JIT code counts over the whole search, so a search of 1 MB
// that cannot match gives up within milliseconds. The interpreter, used only where JIT
// compilation is not possible, counts differently and restarts at every start position.
constexpr uint32_t kMatchLimit = 1'000'000;
// Backtracking memory of the interpreter (in KiB) and the JIT stack of one search (bytes).
constexpr uint32_t kHeapLimitKiB = 64 * 1024;
constexpr size_t kJitStackStart = 32 * 1024;
constexpr size_t kJitStackMax = 1024 * 1024;

struct CodeDeleter {
    void operator()(pcre2_code* code) const { pcre2_code_free(code); }
};
struct CompileContextDeleter {
    void operator()(pcre2_compile_context* context) const { pcre2_compile_context_free(context); }
};
struct MatchContextDeleter {
    void operator()(pcre2_match_context* context) const { pcre2_match_context_free(context); }
};
struct MatchDataDeleter {
    void operator()(pcre2_match_data* data) const { pcre2_match_data_free(data); }
};
struct JitStackDeleter {
    void operator()(pcre2_jit_stack* stack) const { pcre2_jit_stack_free(stack); }
};

// What one search needs besides the pattern: match data with room for the groups, the match
// context with the limits, and a JIT stack (which must never serve two threads at once). Each
// thread keeps one set for all its searches, so that a search neither allocates nor maps memory.
class MatchBuffers {
public:
    // The match data, with room for at least `pairs` offset pairs; nothing when memory runs out.
    pcre2_match_data* data(uint32_t pairs) {
        if (!data_ || pairs_ < pairs) {
            data_.reset(pcre2_match_data_create(pairs, nullptr));
            pairs_ = data_ ? pairs : 0;
        }
        return data_.get();
    }
    pcre2_match_context* context() {
        if (!context_) {
            context_.reset(pcre2_match_context_create(nullptr));
            if (!context_) return nullptr;
            pcre2_set_match_limit(context_.get(), kMatchLimit);
            pcre2_set_heap_limit(context_.get(), kHeapLimitKiB);
            // Without a stack of its own the JIT code uses a small one on the machine stack,
            // which deep patterns exhaust sooner.
            stack_.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
            if (stack_) pcre2_jit_stack_assign(context_.get(), nullptr, stack_.get());
        }
        return context_.get();
    }
    bool inUse = false;

private:
    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data_;
    uint32_t pairs_ = 0;
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context_;
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack_;
};

// Marks the buffers busy for one forEach(); a visitor that searches again meanwhile gets
// buffers of its own.
class BuffersLease {
public:
    BuffersLease() {
        thread_local MatchBuffers threadBuffers;
        if (threadBuffers.inUse) {
            own_ = std::make_unique<MatchBuffers>();
            buffers_ = own_.get();
        } else {
            buffers_ = &threadBuffers;
        }
        buffers_->inUse = true;
    }
    BuffersLease(const BuffersLease&) = delete;
    BuffersLease& operator=(const BuffersLease&) = delete;
    ~BuffersLease() { buffers_->inUse = false; }
    MatchBuffers& operator*() const { return *buffers_; }

private:
    std::unique_ptr<MatchBuffers> own_;
    MatchBuffers* buffers_ = nullptr;
};

}  // namespace

struct Regex::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    uint32_t pairs = 1;  // the whole match and every capture group
};

Regex::Regex(std::shared_ptr<const Impl> impl) : impl_(std::move(impl)) {}
Regex::Regex(Regex&&) noexcept = default;
Regex& Regex::operator=(Regex&&) noexcept = default;
Regex::Regex(const Regex&) = default;
Regex& Regex::operator=(const Regex&) = default;
Regex::~Regex() = default;

std::optional<Regex> Regex::compile(std::string_view pattern, Options options) {
    std::unique_ptr<pcre2_compile_context, CompileContextDeleter> context(pcre2_compile_context_create(nullptr));
    if (!context) return std::nullopt;
    // Every line break the platform's expressions know (CR, LF, CRLF, VT, FF, NEL, LS, PS) ends
    // a line for ".", "^" and "$".
    pcre2_set_newline(context.get(), PCRE2_NEWLINE_ANY);

    // \C could end a match inside a character, where the next search must not start.
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
    if (options.caseInsensitive) flags |= PCRE2_CASELESS;
    if (options.dotMatchesLineBreaks) flags |= PCRE2_DOTALL;

    int errorCode = 0;
    PCRE2_SIZE errorOffset = 0;
    auto impl = std::make_shared<Impl>();
    impl->code.reset(pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &errorCode,
                                   &errorOffset, context.get()));
    if (!impl->code) return std::nullopt;
    uint32_t captures = 0;
    pcre2_pattern_info(impl->code.get(), PCRE2_INFO_CAPTURECOUNT, &captures);
    impl->pairs = captures + 1;
    // Without JIT some patterns take quadratic time; the interpreter remains as a fallback
    // for machines where JIT is unavailable, held back by the match limit.
    pcre2_jit_compile(impl->code.get(), PCRE2_JIT_COMPLETE);
    return Regex(std::move(impl));
}

std::vector<Regex::Match> Regex::findAll(std::string_view text) const {
    std::vector<Match> matches;
    forEach(text, [&matches](const MatchView& view) {
        Match match;
        match.start = view.start;
        match.end = view.end;
        match.groups.reserve(view.groups.size());
        for (const auto& group : view.groups) {
            if (group) {
                match.groups.emplace_back(std::string(*group));
            } else {
                match.groups.emplace_back(std::nullopt);
            }
        }
        matches.push_back(std::move(match));
    });
    return matches;
}

void Regex::forEach(std::string_view text, const std::function<void(const MatchView&)>& visit) const {
    if (!impl_ || !Utf8::isValid(text)) return;

    const BuffersLease lease;
    pcre2_match_data* data = (*lease).data(impl_->pairs);
    pcre2_match_context* context = (*lease).context();
    if (!data || !context) return;

    std::vector<std::optional<std::string_view>> groups(impl_->pairs);
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    size_t offset = 0;
    while (offset <= text.size()) {
        // The text was checked once above; checking it again on every search would make
        // finding all matches quadratic.
        int rc = pcre2_match(impl_->code.get(), subject, text.size(), offset, PCRE2_NO_UTF_CHECK, data, context);
        if (rc < 0) break;  // no further match, or a limit was hit: keep what was found
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data);
        for (uint32_t i = 0; i < impl_->pairs; ++i) {
            // Groups beyond the highest one that took part are unset in the vector too.
            PCRE2_SIZE groupStart = ovector[2 * i], groupEnd = ovector[2 * i + 1];
            if (groupStart == PCRE2_UNSET) {
                groups[i].reset();
            } else {
                groups[i] = text.substr(groupStart, groupEnd - groupStart);
            }
        }
        const MatchView match{ovector[0], ovector[1], groups};
        offset = match.end;
        visit(match);
        if (match.end == match.start) {
            if (offset >= text.size()) break;
            offset += Utf8::characterLength(text, offset);
        }
    }
}

}  // namespace tirel::platform
