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

}  // namespace

struct Regex::Impl {
    std::unique_ptr<pcre2_code, CodeDeleter> code;
    bool jit = false;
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
    // Without JIT some patterns take quadratic time; the interpreter remains as a fallback
    // for machines where JIT is unavailable, held back by the match limit.
    impl->jit = pcre2_jit_compile(impl->code.get(), PCRE2_JIT_COMPLETE) == 0;
    return Regex(std::move(impl));
}

std::vector<Regex::Match> Regex::findAll(std::string_view text) const {
    std::vector<Match> matches;
    if (!impl_ || !Utf8::isValid(text)) return matches;

    std::unique_ptr<pcre2_match_data, MatchDataDeleter> data(
        pcre2_match_data_create_from_pattern(impl_->code.get(), nullptr));
    std::unique_ptr<pcre2_match_context, MatchContextDeleter> context(pcre2_match_context_create(nullptr));
    if (!data || !context) return matches;
    pcre2_set_match_limit(context.get(), kMatchLimit);
    pcre2_set_heap_limit(context.get(), kHeapLimitKiB);
    // A JIT stack of its own per search, since a stack must not be shared between threads.
    std::unique_ptr<pcre2_jit_stack, JitStackDeleter> stack;
    if (impl_->jit) {
        stack.reset(pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr));
        if (stack) pcre2_jit_stack_assign(context.get(), nullptr, stack.get());
    }

    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    size_t offset = 0;
    while (offset <= text.size()) {
        // The text was checked once above; checking it again on every search would make
        // finding all matches quadratic.
        int rc = pcre2_match(impl_->code.get(), subject, text.size(), offset, PCRE2_NO_UTF_CHECK, data.get(),
                             context.get());
        if (rc < 0) break;  // no further match, or a limit was hit: keep what was found
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(data.get());
        uint32_t pairs = pcre2_get_ovector_count(data.get());
        Match match;
        match.start = ovector[0];
        match.end = ovector[1];
        match.groups.reserve(pairs);
        for (uint32_t i = 0; i < pairs; ++i) {
            // Groups beyond the highest one that took part are unset in the vector too.
            PCRE2_SIZE groupStart = ovector[2 * i], groupEnd = ovector[2 * i + 1];
            if (groupStart == PCRE2_UNSET) {
                match.groups.emplace_back(std::nullopt);
            } else {
                match.groups.emplace_back(std::string(text.substr(groupStart, groupEnd - groupStart)));
            }
        }
        bool empty = match.end == match.start;
        offset = match.end;
        matches.push_back(std::move(match));
        if (empty) {
            if (offset >= text.size()) break;
            offset += Utf8::characterLength(text, offset);
        }
    }
    return matches;
}

}  // namespace tirel::platform
