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
// source, reseeded after a fork so that parent and child never share a stream. A fork is seen
// through a counter that the C library's fork() advances in the child, so a draw makes no
// system call (the DRBG reseeds from the system every 10,000 draws, as mbed TLS does). It supplies the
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

    // Seeds the generator if it is not yet (or reseeds it in a forked child). False when the
    // system's entropy source fails, as the next fill() would.
    bool ready();

    // Fills `size` bytes. False only when the system's entropy source fails; `out` may then hold
    // partial output and must not be used.
    bool fill(uint8_t* out, size_t size);

    // `count` characters, each drawn independently and uniformly from `alphabet` (1 to 256
    // characters). Nothing when the entropy source fails or the alphabet is empty or too long.
    std::optional<std::string> text(std::string_view alphabet, size_t count);

private:
    struct State;
    std::mutex mutex_;
    std::unique_ptr<State> state_;
};

}  // namespace tirel
