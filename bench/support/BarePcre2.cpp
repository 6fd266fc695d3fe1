/*
 * Compiles a pattern once and then counts its matches over any number of texts. The constructor
 * makes everything a search needs, and findAll() reuses the same match data and JIT stack on each
 * call, so it writes shared state although it is const.
 */
#include "bench/support/BarePcre2.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <stdexcept>

namespace tirel::bench {

struct BarePcre2::Impl {
    pcre2_code* code = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_jit_stack* stack = nullptr;
    // The free functions accept null, which matters when the constructor throws on a bad pattern:
    // the Impl is then destroyed with its pointers still unset.
    ~Impl() {
        pcre2_jit_stack_free(stack);
        pcre2_match_context_free(context);
        pcre2_match_data_free(data);
        pcre2_code_free(code);
    }
};

BarePcre2::BarePcre2(std::string_view pattern, bool caseInsensitive, bool dotMatchesLineBreaks) : impl_(std::make_unique<Impl>()) {
    pcre2_compile_context* compile = pcre2_compile_context_create(nullptr);
    pcre2_set_newline(compile, PCRE2_NEWLINE_ANY);
    uint32_t flags = PCRE2_UTF | PCRE2_UCP | PCRE2_NEVER_BACKSLASH_C;
    if (caseInsensitive) flags |= PCRE2_CASELESS;
    if (dotMatchesLineBreaks) flags |= PCRE2_DOTALL;
    int error = 0;
    PCRE2_SIZE offset = 0;
    impl_->code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), flags, &error, &offset,
                                compile);
    pcre2_compile_context_free(compile);
    if (!impl_->code) throw std::runtime_error("pattern does not compile");
    // The result is not checked: without JIT code, pcre2_match() falls back to the interpreter.
    pcre2_jit_compile(impl_->code, PCRE2_JIT_COMPLETE);
    impl_->data = pcre2_match_data_create_from_pattern(impl_->code, nullptr);
    impl_->context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(impl_->context, 1'000'000);
    pcre2_set_heap_limit(impl_->context, 64 * 1024);
    impl_->stack = pcre2_jit_stack_create(32 * 1024, 1024 * 1024, nullptr);
    pcre2_jit_stack_assign(impl_->context, nullptr, impl_->stack);
}

BarePcre2::~BarePcre2() = default;

size_t BarePcre2::findAll(std::string_view text) const {
    const auto* subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    size_t found = 0;
    size_t offset = 0;
    uint32_t options = 0;  // the first search checks the text's UTF-8, the later ones do not
    while (offset <= text.size()) {
        int rc = pcre2_match(impl_->code, subject, text.size(), offset, options, impl_->data, impl_->context);
        // No match, invalid UTF-8 and an exceeded limit all end the walk here, keeping the count
        // so far.
        if (rc < 0) break;
        options = PCRE2_NO_UTF_CHECK;
        const PCRE2_SIZE* ovector = pcre2_get_ovector_pointer(impl_->data);
        const uint32_t pairs = pcre2_get_ovector_count(impl_->data);
        ++found;
        // Groups that took no part in the match are skipped. `(\d)(\d)` on "12 34" gives 2 matches
        // plus 4 bytes, so 6.
        for (uint32_t i = 1; i < pairs; ++i)
            if (ovector[2 * i] != PCRE2_UNSET) found += ovector[2 * i + 1] - ovector[2 * i];
        // An empty match would be found again at the same place forever, so the search moves on by
        // one whole character. Skipping continuation bytes keeps the offset on a character
        // boundary, which PCRE2 no longer checks after the first search. `x*` on "ax" matches at
        // 0, 1 and 2, then stops.
        if (ovector[1] == ovector[0]) {
            if (ovector[1] >= text.size()) break;
            offset = ovector[1] + 1;
            while (offset < text.size() && (text[offset] & 0xC0) == 0x80) ++offset;
        } else {
            offset = ovector[1];
        }
    }
    return found;
}

}  // namespace tirel::bench
