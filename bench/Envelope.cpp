// The gateway envelope: sealing a request payload and opening a reply at 256 B, 2 KB, 16 KB and
// 256 KB, through QZSecurity (the SDK's path: the key text from the keychain, a size query, then
// the envelope), against mbed TLS doing one RSA encryption, Triple-DES and Base64 by itself.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "bench/support/BareCrypto.h"
#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/QZSecurity.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>

namespace {

using tirel::bench::BareCrypto;

// One key pair and an in-memory platform for the whole program.
const std::string& publicKey() {
    static const std::string key = [] {
        tirel::platform::Platform::install(
            std::make_shared<tirel::platform::Platform>(tirel::platform::PlatformFactory::inMemory()));
        std::string text = tirel::bench::makePublicKeyText();
        tirel::platform::Platform::current()->keychain().setString("public_key", text);
        return text;
    }();
    return key;
}

// A JSON-like payload of printable text, as the SDK seals.
std::string payload(size_t size) {
    std::string text;
    text.reserve(size);
    while (text.size() < size) text += "{\"order\":\"0123456789\",\"amount\":\"1.00\"},";
    text.resize(size);
    return text;
}

void sizes(benchmark::internal::Benchmark* b) {
    for (int size : {256, 2 << 10, 16 << 10, 256 << 10}) b->Arg(size);
}

void EnvelopeSeal(benchmark::State& state) {
    publicKey();
    const std::string text = payload(static_cast<size_t>(state.range(0)));
    tirel::QZSecurity security;
    for (auto _ : state) {
        auto envelope = security.encryptPost(text);
        if (!envelope) state.SkipWithError("the envelope was not sealed");
        benchmark::DoNotOptimize(envelope);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EnvelopeSeal)->Apply(sizes);

void EnvelopeSeal_Bare(benchmark::State& state) {
    BareCrypto bare(publicKey());
    const std::string text = payload(static_cast<size_t>(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(bare.seal(text));
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EnvelopeSeal_Bare)->Apply(sizes);

void EnvelopeOpen(benchmark::State& state) {
    publicKey();
    tirel::QZSecurity security;
    if (!security.encryptPost("{}")) state.SkipWithError("no key to open with");
    // The gateway seals its reply under the key of the last envelope.
    const std::string plain = payload(static_cast<size_t>(state.range(0)));
    const std::string sealed = BareCrypto::sealReply(std::string_view(gTripleDESKey, 24), plain);
    for (auto _ : state) {
        auto opened = security.decryptResponse(sealed);
        if (!opened || opened->size() != plain.size()) state.SkipWithError("the reply did not open");
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EnvelopeOpen)->Apply(sizes);

void EnvelopeOpen_Bare(benchmark::State& state) {
    BareCrypto bare(publicKey());
    bare.seal("{}");
    const std::string plain = payload(static_cast<size_t>(state.range(0)));
    const std::string sealed = BareCrypto::sealReply(bare.key(), plain);
    for (auto _ : state) {
        auto opened = BareCrypto::openReply(bare.key(), sealed);
        if (opened.size() != plain.size()) state.SkipWithError("the reply did not open");
        benchmark::DoNotOptimize(opened);
    }
    state.SetBytesProcessed(state.iterations() * state.range(0));
}
BENCHMARK(EnvelopeOpen_Bare)->Apply(sizes);

}  // namespace
