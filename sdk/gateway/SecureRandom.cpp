#include "sdk/gateway/SecureRandom.h"

#include <mbedtls/ctr_drbg.h>
#include <mbedtls/entropy.h>
#include <mbedtls/platform_util.h>
#include <pthread.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <exception>
#include <mutex>

namespace tirel {

namespace {

// Counts the forks of this process: a child sees a number its generators were not seeded
// under and reseeds before its first draw. Asking getpid() instead would cost a system call
// on every draw. (A child made by a raw clone() that bypasses the C library's fork() is not
// seen; nothing in this process makes one.)
std::atomic<uint64_t> forkGeneration{0};

void countFork() { forkGeneration.fetch_add(1, std::memory_order_relaxed); }

uint64_t currentForkGeneration() {
    static std::once_flag registered;
    std::call_once(registered, [] { pthread_atfork(nullptr, nullptr, countFork); });
    return forkGeneration.load(std::memory_order_relaxed);
}

}  // namespace

struct SecureRandom::State {
    mbedtls_entropy_context entropy;
    mbedtls_ctr_drbg_context drbg;
    bool seeded = false;
    uint64_t seededIn = 0;  // the fork generation of the last (re)seed

    State() {
        mbedtls_entropy_init(&entropy);
        mbedtls_ctr_drbg_init(&drbg);
    }
    ~State() {
        mbedtls_ctr_drbg_free(&drbg);
        mbedtls_entropy_free(&entropy);
    }
    State(const State&) = delete;
    State& operator=(const State&) = delete;

    // Seeds on first use and reseeds in a forked child; a failed seed is retried next time.
    bool ready() {
        const uint64_t generation = currentForkGeneration();
        if (seeded && seededIn == generation) return true;
        int rc = 0;
        if (!seeded) {
            static constexpr unsigned char kPersonalisation[] = "tirel-sdk";
            rc = mbedtls_ctr_drbg_seed(&drbg, mbedtls_entropy_func, &entropy, kPersonalisation,
                                       sizeof kPersonalisation - 1);
        } else {
            rc = mbedtls_ctr_drbg_reseed(&drbg, nullptr, 0);
        }
        if (rc != 0) return false;
        seeded = true;
        seededIn = generation;
        return true;
    }
};

SecureRandom::SecureRandom() : state_(std::make_unique<State>()) {}

SecureRandom::~SecureRandom() = default;

SecureRandom& SecureRandom::shared() {
    static auto* instance = new SecureRandom();  // never destroyed: used until the process ends
    return *instance;
}

bool SecureRandom::ready() {
    std::lock_guard lock(mutex_);
    return state_->ready();
}

bool SecureRandom::fill(uint8_t* out, size_t size) {
    std::lock_guard lock(mutex_);
    if (!state_->ready()) return false;
    while (size > 0) {
        const size_t chunk = size < MBEDTLS_CTR_DRBG_MAX_REQUEST ? size : MBEDTLS_CTR_DRBG_MAX_REQUEST;
        if (mbedtls_ctr_drbg_random(&state_->drbg, out, chunk) != 0) return false;
        out += chunk;
        size -= chunk;
    }
    return true;
}

std::optional<std::string> SecureRandom::text(std::string_view alphabet, size_t count) {
    if (alphabet.empty() || alphabet.size() > 256) return std::nullopt;
    // Bytes at or above the largest multiple of the alphabet's size are rejected, so that every
    // character is equally likely (a plain modulo would favour the first 256 % n characters).
    const unsigned limit = 256 - (256 % alphabet.size());
    std::string out;
    try {
        out.reserve(count);
    } catch (const std::exception&) {  // length_error or bad_alloc: no text of that size
        return std::nullopt;
    }
    std::array<uint8_t, 64> pool{};
    while (out.size() < count) {
        if (!fill(pool.data(), pool.size())) return std::nullopt;
        for (uint8_t byte : pool) {
            if (out.size() == count) break;
            if (byte < limit) out.push_back(alphabet[byte % alphabet.size()]);
        }
    }
    mbedtls_platform_zeroize(pool.data(), pool.size());
    return out;
}

}  // namespace tirel
