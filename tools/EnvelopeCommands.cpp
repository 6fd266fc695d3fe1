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
#include "sdk/gateway/UIDeviceQZEX.h"
#include "sdk/pay/NSStringQZEX.h"
#include "platform/foundation/Json.h"
#include <tirel/platform/Platform.h>
#include <tirel/platform/PlatformFactory.h>
#include "platform/linux/LinuxReachability.h"
#include <tirel/platform/uikit/Device.h>
#include "tools/CommandTable.h"

namespace tirel::tool {

namespace {

constexpr size_t kDesKeyLength = 24;

std::string readStandardInput() {
    return std::string(std::istreambuf_iterator<char>(std::cin), std::istreambuf_iterator<char>());
}

int failure(const std::string& message) {
    std::fprintf(stderr, "tirel-tool: %s\n", message.c_str());
    return 1;
}

void installInMemoryPlatform() {
    platform::Platform::install(std::make_shared<platform::Platform>(platform::PlatformFactory::inMemory()));
}

int sealCommand(const std::vector<std::string>& args) {
    std::string key;
    if (!optionValue(args, "--public-key", key)) return usageError("seal needs --public-key KEY");
    if (const auto rest = positional(args, {"--public-key"}); !rest.empty())
        return usageError("seal takes no argument " + rest.front() + " (the payload comes on standard input)");
    const std::string payload = readStandardInput();

    installInMemoryPlatform();
    QZSecurity security;
    security.savePublicKey(key);
    if (security.publicKey() != key) return failure("seal: the key is not a 1024-bit RSA public key");
    const auto envelope = security.encryptPost(payload);
    if (!envelope) return failure("seal: the payload could not be sealed");
    std::printf("%s\n", envelope->c_str());
    if (hasFlag(args, "--print-key")) std::printf("%.*s\n", static_cast<int>(kDesKeyLength), gTripleDESKey);
    return 0;
}

int openCommand(const std::vector<std::string>& args) {
    std::string key;
    if (!optionValue(args, "--des-key", key)) return usageError("open needs --des-key KEY");
    if (key.size() != kDesKeyLength) return usageError("--des-key takes the 24-character Triple-DES key");
    if (const auto rest = positional(args, {"--des-key"}); !rest.empty())
        return usageError("open takes no argument " + rest.front() + " (the reply comes on standard input)");
    const std::string reply = readStandardInput();
    if (reply.find('\0') != std::string::npos) return failure("open: the reply is not Base64 text");

    // The envelope's functions open a reply with the current key; make this key current.
    std::memset(gTripleDESKey, 0, sizeof gTripleDESKey);
    std::memcpy(gTripleDESKey, key.data(), kDesKeyLength);
    int32_t needed = 0;
    if (QZSecuDecryptResponse(nullptr, &needed, reply.c_str()) != kQZSecuBufferTooSmall || needed <= 0)
        return failure("open: the reply could not be opened");
    std::vector<unsigned char> plain(static_cast<size_t>(needed));
    int32_t length = needed;
    if (QZSecuDecryptResponse(plain.data(), &length, reply.c_str()) < 0)
        return failure("open: the reply could not be opened with that key");
    std::fwrite(plain.data(), 1, static_cast<size_t>(length), stdout);
    return 0;
}

int parseOrderCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("parse-order takes exactly one ORDER");
    std::printf("%s\n", platform::Json::write(NSStringQZEX::parseOrder(args[0])).c_str());
    return 0;
}

int urlencodeCommand(const std::vector<std::string>& args) {
    if (args.size() != 1) return usageError("urlencode takes exactly one TEXT");
    std::printf("%s\n", NSStringQZEX::urlStrWithUnencode(args[0]).c_str());
    return 0;
}

int userAgentCommand(const std::vector<std::string>& args) {
    if (!args.empty()) return usageError("user-agent takes no arguments");
    // In-memory stores, but this machine's device readings and network.
    auto services = platform::PlatformFactory::inMemory();
    services.device = std::make_shared<platform::Device>(platform::Device::hostDefaults());
    services.reachability = std::make_shared<platform::LinuxReachability>();
    platform::Platform::install(std::make_shared<platform::Platform>(std::move(services)));
    std::printf("%s\n", UIDeviceQZEX::userAgent().c_str());
    return 0;
}

}  // namespace

void addEnvelopeCommands(CommandTable& table) {
    table["seal"] = {"seal --public-key KEY [--print-key]  (payload on standard input)", sealCommand};
    table["open"] = {"open --des-key KEY  (Base64 reply on standard input)", openCommand};
    table["parse-order"] = {"parse-order ORDER", parseOrderCommand};
    table["urlencode"] = {"urlencode TEXT", urlencodeCommand};
    table["user-agent"] = {"user-agent", userAgentCommand};
}

}  // namespace tirel::tool
