// The envelope's process-wide buffers with the threads a game runs them on: gateway payloads
// sealed on the platforms' work queues (worker threads, one per platform) while the run loop
// opens the gateway's replies, all at once, round after round. Every envelope must open at its
// gateway to exactly its own payload, and every reply to exactly its own text under the key in
// force, or to nothing once a newer envelope has replaced that key: never to another text, and
// never with a key part and a body from different seals. Also built into the ThreadSanitizer
// program (scripts/tsan).
#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <optional>
#include <string>

#include "sandbox/GatewayCrypto.h"
#include "tests/support/GatewayKeys.h"
#include "sdk/gateway/QZSecurity.h"
#include <tirel/platform/foundation/ThreadWorkQueue.h>
#include "tests/support/TestPlatform.h"

namespace {

using tirel::QZSecurity;
using tirel::platform::ThreadWorkQueue;
using tirel::sandbox::GatewayCrypto;
using tirel::testing::manualLoop;

constexpr size_t kPlatforms = 2;

// One gateway key pair for each platform's game, so that a seal under the other's public key
// shows too.
const GatewayCrypto& gatewayOf(size_t platform) {
    return platform == 0 ? tirel::testing::gatewayKeys() : tirel::testing::otherGatewayKeys();
}

const char* failureName(GatewayCrypto::Failure failure) {
    switch (failure) {
    case GatewayCrypto::Failure::Malformed: return "malformed";
    case GatewayCrypto::Failure::KeyNotOpened: return "the key part is not under this gateway's key";
    case GatewayCrypto::Failure::BadDesKey: return "the key part holds no Triple-DES key";
    case GatewayCrypto::Failure::BodyNotOpened: return "the body is not under the key part's key";
    }
    return "?";
}

// A payload that no other round or platform seals, of a length that changes from round to round
// (from a few bytes to a few kilobytes, so the envelopes' buffers differ in size too).
std::string payloadFor(int round, size_t platform) {
    return "{\"round\":" + std::to_string(round) + ",\"platform\":" + std::to_string(platform) + ",\"fill\":\"" +
           std::string(static_cast<size_t>(round * 211 % 3000), static_cast<char>('a' + platform)) + "\"}";
}

TEST(EnvelopeThreads, SealsOnWorkQueuesAndOpeningsOnTheRunLoopKeepToTheirOwnBuffers) {
    std::array<std::unique_ptr<ThreadWorkQueue>, kPlatforms> workers;
    for (auto& worker : workers) worker = std::make_unique<ThreadWorkQueue>(manualLoop());
    std::optional<std::string> reply;  // to the last round's envelopes, sealed under the key in force
    std::string replyText;
    for (int round = 0; round < 40; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        std::array<std::string, kPlatforms> payloads;
        auto envelopes = std::make_shared<std::array<std::optional<std::string>, kPlatforms>>();
        size_t sealing = kPlatforms;
        for (size_t p = 0; p < kPlatforms; ++p) {
            payloads[p] = payloadFor(round, p);
            workers[p]->dispatch(
                [envelopes, p, text = payloads[p], key = gatewayOf(p).publicKeyText()] {
                    (*envelopes)[p] = QZSecurity::seal(text, key);
                },
                [&sealing] { --sealing; });
        }
        // The run loop opens the last round's reply while the workers seal, as it would open a
        // gateway answer: its own text while its key is in force, nothing once a seal replaced it.
        while (sealing > 0) {
            if (reply) {
                const auto opened = QZSecurity::decryptResponse(reply);
                if (opened) {
                    ASSERT_EQ(*opened, replyText);
                }
            }
            manualLoop().runUntilIdle();
        }

        std::array<std::string, kPlatforms> desKeys;
        for (size_t p = 0; p < kPlatforms; ++p) {
            ASSERT_TRUE((*envelopes)[p]) << "platform " << p;
            const auto at = gatewayOf(p).openEnvelope(*(*envelopes)[p]);
            ASSERT_TRUE(at.opened) << "platform " << p << ": " << failureName(at.failure);
            EXPECT_EQ(at.opened->payload, payloads[p]) << "platform " << p;
            desKeys[p] = at.opened->desKey;
        }
        // Now that both have sealed, the key in force is the one of the envelope sealed last:
        // a reply under it opens to exactly its text, one under the other's key to nothing.
        replyText = "{\"form\":{\"round\":" + std::to_string(round) + "},\"fill\":\"" +
                    std::string(static_cast<size_t>(round * 37 % 200), 'r') + "\"}";
        reply.reset();
        for (size_t p = 0; p < kPlatforms; ++p) {
            const std::string sealed = GatewayCrypto::sealReply(desKeys[p], replyText);
            const auto opened = QZSecurity::decryptResponse(sealed);
            if (!opened) continue;
            EXPECT_EQ(*opened, replyText);
            EXPECT_FALSE(reply) << "replies under both keys opened";
            reply = sealed;
        }
        ASSERT_TRUE(reply) << "neither envelope's key is in force";
    }
}

}  // namespace
