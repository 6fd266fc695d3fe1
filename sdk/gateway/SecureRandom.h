#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tirel {

// The SDK's one source of random bytes: a CTR-DRBG (mbed TLS) seeded from the system's entropy
// source, reseeded after a fork so that parent and child never share a stream. It supplies the
// Triple-DES key characters, the PKCS#1 v1.5 filler bytes and the random texts of the order
// helpers. Every member may be called from any thread (an internal lock serialises the draws).
class SecureRandom {
public:
    SecureRandom();
    ~SecureRandom();
    SecureRandom(const SecureRandom&) = delete;
    SecureRandom& operator=(const SecureRandom&) = delete;

    // The process-wide generator: created at the first call (thread-safely), never destroyed.
    static SecureRandom& shared();

    // Fills `size` bytes. False only when the system's entropy source fails; `out` may then hold
    // partial output and must not be used.
    bool fill(uint8_t* out, size_t size);

    // `count` characters, each drawn independently and uniformly from `alphabet` (1 to 256
    // characters). Nothing when the entropy source fails or the alphabet is empty or too long.
    std::optional<std::string> text(std::string_view alphabet, size_t count);

    // Adapter with the random-callback signature that mbed TLS expects; `context` is a
    // SecureRandom. Returns 0 on success, a negative value when fill() fails.
    static int fillCallback(void* context, unsigned char* out, size_t size);

private:
    struct State;
    std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace tirel
