// Subcommands for the gateway envelope and the payment helpers: seal, open, parse-order,
// urlencode and user-agent.
#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/RsaPublicKey.h"
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/pay/NSStringQZEX.h"
#include "platform/foundation/Base64.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include "platform/linux/LinuxReachability.h"
#include <tirel/platform/uikit/Device.h>
#include "tools/CommandTable.h"
#include "tools/JsonOutput.h"

namespace tirel::tool {

namespace {

// Three DES keys of 8 bytes each. The same length checks --des-key, bounds the copy into
// gTripleDESKey and limits what --print-key prints.
constexpr size_t kDesKeyLength = 24;
constexpr size_t kDesBlockSize = 8;

// Reads up to the end of input and keeps every byte, line breaks included: a payload piped from
// echo is sealed with its final newline. The iterators end on a read error as well as at the end
// of input, so callers test std::cin.bad() afterwards.
std::string readStandardInput() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

void installInMemoryPlatform() {
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));
}

// Checks the key from coarse to fine, then reads the payload, seals it and prints the envelope.
// The key checks come before standard input is read, so a wrong key is reported without waiting
// for a payload.
int sealCommand(const Arguments& args) {
    const auto key = args.value("--public-key");
    if (!key) return usageError("seal needs --public-key KEY");
    if (!args.rest().empty())
        return usageError("seal takes no argument " + args.rest().front() + " (the payload comes on standard input)");
    // Say which part is wrong; encryptPost itself only answers that nothing could be sealed.
    if (key->size() >= RsaPublicKey::kMaxTextLength)
        return failure("seal: the public key is too long (1024 characters or more)");
    // This test comes before the RSA parse, so that text which is not Base64 gets its own message
    // and the next one is left for text that decodes but is no suitable key.
    if (!platform::Base64::decode(*key))
        return failure("seal: the public key is not Base64 text (give the key's Base64 without PEM lines)");
    if (!RsaPublicKey::parse(*key)) return failure("seal: the public key is not a 1024-bit RSA public key");
    const std::string payload = readStandardInput();
    if (std::cin.bad()) return failure("seal: could not read standard input");
    if (payload.find('\0') != std::string::npos) return failure("seal: the payload contains a zero byte");

    installInMemoryPlatform();
    QZSecurity security;
    // encryptPost takes only the payload, so the key has to be saved on this object first.
    security.savePublicKey(*key);
    const auto envelope = security.encryptPost(payload);
    if (!envelope) return failure("seal: the payload could not be sealed");
    std::printf("%s\n", envelope->c_str());
    // gTripleDESKey is read only after encryptPost, since each sealing uses a new key. The
    // precision stops the output at 24 characters, so the print does not depend on a terminating
    // zero.
    if (args.flag("--print-key")) std::printf("%.*s\n", static_cast<int>(kDesKeyLength), gTripleDESKey);
    return 0;
}

// Tells apart the ways a reply can be malformed before decrypting, then makes the given key
// current and calls QZSecuDecryptResponse twice: once for the size, once for the bytes.
int openCommand(const Arguments& args) {
    const auto key = args.value("--des-key");
    if (!key) return usageError("open needs --des-key KEY");
    if (key->size() != kDesKeyLength) return usageError("--des-key takes the 24-character Triple-DES key");
    if (!args.rest().empty())
        return usageError("open takes no argument " + args.rest().front() + " (the reply comes on standard input)");
    const std::string reply = readStandardInput();
    if (std::cin.bad()) return failure("open: could not read standard input");
    // The same reading as the envelope's (line breaks skipped), to tell a text that is no
    // reply at all from one sealed under another key.
    const auto ciphertext = reply.find('\0') == std::string::npos ? platform::Base64::decode(reply) : std::nullopt;
    // A reply with a zero byte ends here too, because the calls below get it through c_str(),
    // where a C string would end at that byte.
    if (!ciphertext) return failure("open: the reply is not Base64 text");
    // Needs its own test: zero bytes are a multiple of the block size and would pass the next one.
    if (ciphertext->empty()) return failure("open: the reply is empty");
    // For example, 20 decoded bytes leave a remainder of 4 and are refused, while 24 make three
    // blocks.
    if (ciphertext->size() % kDesBlockSize != 0)
        return failure("open: the reply is not whole Triple-DES blocks (" + std::to_string(ciphertext->size()) +
                       " bytes)");

    // The envelope's functions open a reply with the current key; make this key current.
    std::memset(gTripleDESKey, 0, sizeof gTripleDESKey);
    // The key's length was checked above, so exactly 24 bytes are copied, and any bytes of the
    // array after them stay zero.
    std::memcpy(gTripleDESKey, key->data(), kDesKeyLength);
    int32_t needed = 0;
    // With no buffer the call is expected to answer "too small" and put the size in needed; any
    // other answer is a failure. The size must also be positive, since a negative one would turn
    // into a huge size_t for the vector.
    if (QZSecuDecryptResponse(nullptr, &needed, reply.c_str()) != kQZSecuBufferTooSmall || needed <= 0)
        return failure("open: the reply could not be opened");
    std::vector<unsigned char> plain(static_cast<size_t>(needed));
    // Goes in as the buffer's capacity and comes out as the number of bytes to print, so the
    // output follows length and not the size of plain.
    int32_t length = needed;
    if (QZSecuDecryptResponse(plain.data(), &length, reply.c_str()) < 0)
        return failure("open: the reply could not be opened with that key");
    // fwrite takes a length, so zero bytes in the opened data are printed too; no newline is
    // added, and the output is exactly those bytes.
    std::fwrite(plain.data(), 1, static_cast<size_t>(length), stdout);
    return 0;
}

int parseOrderCommand(const Arguments& args) {
    if (args.rest().size() != 1) return usageError("parse-order takes exactly one ORDER");
    printJson(NSStringQZEX::parseOrder(args.rest()[0]));
    return 0;
}

int urlencodeCommand(const Arguments& args) {
    if (args.rest().size() != 1) return usageError("urlencode takes exactly one TEXT");
    std::printf("%s\n", NSStringQZEX::urlStrWithUnencode(args.rest()[0]).c_str());
    return 0;
}

int userAgentCommand(const Arguments& args) {
    if (!args.rest().empty()) return usageError("user-agent takes no arguments");
    // In-memory stores, but this machine's device readings and network.
    auto services = platform::PlatformFactory::inMemory();
    // Both services are replaced before the set is moved into the platform; after the move,
    // services no longer holds what the platform uses.
    services.device = std::make_shared<platform::Device>(platform::Device::hostDefaults());
    services.reachability = std::make_shared<platform::LinuxReachability>();
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
    std::printf("%s\n", UIDeviceQZEX::userAgent(*platform::Platform::current()).c_str());
    return 0;
}

}  // namespace

// Only --print-key is a flag. The key options are valued and take the next argument whatever it
// looks like.
void addEnvelopeCommands(CommandTable& table) {
    table["seal"] = {"seal --public-key KEY [--print-key] < PAYLOAD", "the gateway envelope of a payload",
                     "Seals the payload on standard input under KEY, the Base64 text of the gateway's\n"
                     "1024-bit RSA public key, with a new Triple-DES key, and prints the envelope on one\n"
                     "line; with --print-key a second line holds the 24-character Triple-DES key.",
                     {.valued = {"--public-key"}, .flags = {"--print-key"}},
                     sealCommand};
    table["open"] = {"open --des-key KEY < REPLY", "a sealed gateway reply opened",
                     "Opens the Base64 reply (res_data) on standard input with KEY, the 24-character\n"
                     "Triple-DES key of the request's envelope, and prints the opened bytes.",
                     {.valued = {"--des-key"}, .flags = {}},
                     openCommand};
    // An order text holds quotes and "&", which a shell would interpret, so ORDER has to be quoted
    // there: 'a="1"&b="2"'.
    table["parse-order"] = {"parse-order ORDER", "an order text read into its pairs",
                            "Prints the dictionary the payment helpers read from an order text\n"
                            "(key=\"value\"&...), as JSON.",
                            {},
                            parseOrderCommand};
    // No options are listed, so a TEXT such as "-5" is refused as an unknown option unless "--"
    // comes before it.
    table["urlencode"] = {"urlencode TEXT", "a text percent-escaped as an address component",
                          "Prints TEXT with every byte outside the unreserved characters percent-escaped.", {},
                          urlencodeCommand};
    table["user-agent"] = {"user-agent", "the user-agent text of this machine",
                           "Prints the user-agent text the gateway client sends from this machine.", {},
                           userAgentCommand};
}

}  // namespace tirel::tool
