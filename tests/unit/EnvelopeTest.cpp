// The gateway envelope: its C functions and buffers, QZSecurity, and tirel-tool seal / open,
// checked against an independent implementation (the OpenSSL command line) for both ends.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include "sdk/gateway/QZSecu.h"
#include "sdk/gateway/QZSecurity.h"
#include "sdk/gateway/SecureRandom.h"
#include "platform/foundation/Base64.h"
#include <tirel/platform/foundation/Keychain.h>
#include <tirel/sdk/settings.h>
#include "tests/support/CommandRunner.h"
#include "tests/support/TestPlatform.h"

namespace {

using tirel::QZSecurity;
using tirel::platform::Base64;
using tirel::testing::runCommand;
using tirel::testing::runTool;

std::string hex(const std::string& bytes) {
    std::string out;
    // Two digits and the closing zero that snprintf writes.
    char pair[3];
    // The bytes are read as unsigned. A plain char may be negative from 0x80 on and would be
    // widened to "ffffff9f" instead of giving "9f".
    for (unsigned char c : bytes) {
        std::snprintf(pair, sizeof pair, "%02x", c);
        out += pair;
    }
    return out;
}

std::string bytesText(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The length is given explicitly, so the result is 24 characters whatever the buffer holds after
// them.
std::string currentDesKey() { return std::string(gTripleDESKey, 24); }

void makeDesKeyCurrent(const std::string& key) {
    std::memset(gTripleDESKey, 0, sizeof gTripleDESKey);
    // At most 127 of the 128 bytes are filled and the rest were cleared before, so the key is
    // always closed by a zero byte and nothing of a longer earlier key remains.
    std::memcpy(gTripleDESKey, key.data(), std::min(key.size(), sizeof gTripleDESKey - 1));
}

// Two fixed keys and a reply under the first that fails to open under the second: ECB is
// deterministic, so the broken padding is too.
const std::string kFixedKey = "abcdefghijklmnopqrstuvwx";
const std::string kOtherKey = "000000000000000000000000";
const std::string kOtherKeysPlain = "{\"reply\":\"for another key\"}";

// A payload of `size` bytes that uses many byte values but no zero byte.
std::string payloadOfSize(size_t size) {
    std::string payload;
    // The remainder lies between 0 and 254, so adding 1 gives 1 to 255 and never zero, which would
    // end the text early in the C functions. The first bytes are 1, 38 and 75, and no value
    // repeats within 255 bytes.
    for (size_t i = 0; i < size; ++i) payload.push_back(static_cast<char>(1 + (i * 37) % 255));
    return payload;
}

// Key pairs made once with the OpenSSL command line; the private halves stay in a temporary
// folder for the suite's lifetime.
class EnvelopeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // This has to come first, as makeKey() reads the folder from keys_. The keys are made once
        // for the whole suite because each of them costs two runs of openssl, and RSA generation
        // is slow.
        keys_ = std::make_unique<Keys>();
        // The process number in the name keeps test processes that run side by side from
        // overwriting each other's keys.
        keys_->dir = std::filesystem::temp_directory_path() / ("tirel-envelope-" + std::to_string(::getpid()));
        std::filesystem::create_directories(keys_->dir);
        keys_->rsa1024 = makeKey("rsa1024.pem", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"});
        keys_->otherRsa1024 = makeKey("other1024.pem", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:1024"});
        keys_->rsa2048 = makeKey("rsa2048.pem", {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
        keys_->ec = makeKey("ec.pem", {"-algorithm", "EC", "-pkeyopt", "ec_paramgen_curve:P-256"});
    }
    static void TearDownTestSuite() {
        std::filesystem::remove_all(keys_->dir);
        keys_.reset();
    }

    // Generates a key pair into the folder and returns the Base64 DER of its public key.
    static std::string makeKey(const std::string& file, std::vector<std::string> options) {
        std::vector<std::string> generate = {"openssl", "genpkey"};
        generate.insert(generate.end(), options.begin(), options.end());
        generate.insert(generate.end(), {"-out", (keys_->dir / file).string()});
        EXPECT_EQ(runCommand(generate).exitCode, 0);
        // Writes the public half as a SubjectPublicKeyInfo structure, the form that the SDK
        // expects inside its Base64 key text.
        const auto der = runCommand({"openssl", "pkey", "-in", (keys_->dir / file).string(), "-pubout", "-outform", "DER"});
        EXPECT_EQ(der.exitCode, 0);
        return Base64::encode(der.out);
    }

    static const std::string& publicKey() { return keys_->rsa1024; }

    // The outside end: RSA PKCS#1 v1.5 decryption of a Base64 ciphertext with a private key.
    static std::optional<std::string> rsaOpen(const std::string& base64, const std::string& keyFile = "rsa1024.pem") {
        // Text that is not Base64 and a decryption that openssl refuses both come back as an empty
        // optional, so a test can expect failure with a plain EXPECT_FALSE.
        const auto bytes = Base64::decode(base64);
        if (!bytes) return std::nullopt;
        const auto run = runCommand({"openssl", "pkeyutl", "-decrypt", "-inkey", (keys_->dir / keyFile).string(),
                                     "-pkeyopt", "rsa_padding_mode:pkcs1"},
                                    bytesText(*bytes));
        if (run.exitCode != 0) return std::nullopt;
        return run.out;
    }

    // The outside end's Triple-DES (ECB, PKCS#7) of Base64 text.
    static std::optional<std::string> desOpen(const std::string& key, const std::string& base64) {
        // The 24 key characters are passed as 48 hexadecimal digits. With -A openssl reads the
        // Base64 as one line, whatever its length, and the line break is added to end that line.
        const auto run = runCommand({"openssl", "enc", "-d", "-des-ede3", "-a", "-A", "-K", hex(key)}, base64 + "\n");
        if (run.exitCode != 0) return std::nullopt;
        return run.out;
    }

    // A reply as the gateway seals it: Base64 with 64-character lines, or on one line.
    static std::string desSeal(const std::string& key, const std::string& plain, bool oneLine = false) {
        // Without -A openssl breaks the Base64 after every 64 characters, which gives the form
        // with several lines.
        std::vector<std::string> args = {"openssl", "enc", "-des-ede3", "-a", "-K", hex(key)};
        if (oneLine) args.push_back("-A");
        const auto run = runCommand(args, plain);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string text = run.out;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // Whole blocks sealed as they are, padding included (openssl adds none): for paddings
    // that a correct sealer never writes.
    static std::string desSealBlocks(const std::string& key, const std::string& blocks) {
        // As openssl adds no padding here, the blocks must be a multiple of 8 bytes long, or
        // openssl fails and the expectation below reports it.
        const auto run = runCommand({"openssl", "enc", "-des-ede3", "-a", "-A", "-nopad", "-K", hex(key)}, blocks);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        std::string text = run.out;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        return text;
    }

    // The public key's DER with its algorithm parameters (the NULL) left out.
    static std::string withoutNullParameters(const std::string& base64) {
        const std::string der = bytesText(*Base64::decode(base64));
        // 30 81 9f | 30 0d | 06 09 <rsaEncryption> | 05 00 | 03 81 8d ...
        EXPECT_EQ(hex(der.substr(0, 5)), "30819f300d");
        // The offsets follow from the layout: 3 + 2 bytes of headers, then 11 for the algorithm
        // identifier, which puts the NULL at bytes 16 and 17. If the key were laid out
        // differently, these checks would say so before the wrong bytes are cut.
        EXPECT_EQ(hex(der.substr(16, 2)), "0500");
        // Leaving out two bytes shortens both enclosing sequences, so their lengths go down by two
        // as well: 9f becomes 9d and 0d becomes 0b. The bit string from byte 18 on is unchanged.
        const std::string shorter = std::string("\x30\x81\x9d\x30\x0b", 5) + der.substr(5, 11) + der.substr(18);
        return Base64::encode(shorter);
    }

    struct Keys {
        std::filesystem::path dir;
        std::string rsa1024, otherRsa1024, rsa2048, ec;  // Base64 DER public keys
    };
    static std::unique_ptr<Keys> keys_;
};

std::unique_ptr<EnvelopeTest::Keys> EnvelopeTest::keys_;

// Opens each envelope by its fixed layout: 8 hexadecimal digits for the length of the key part,
// 172 characters of RSA ciphertext, 8 digits for the length of the body, and the body from
// character 188 on.
TEST_F(EnvelopeTest, SealedPayloadsOpenOutsideAndHaveTheWireLengths) {
    struct Case {
        size_t payloadSize;
        size_t envelopeLength;
        const char* bodyDigits;
    };
    // For 100 bytes the padding leads to C = (100 / 8 + 1) * 8 = 104, and Base64 to b = 4 * 35 =
    // 140, which is 8c in hexadecimal. With the 188 characters before the body the envelope has
    // 328.
    const std::vector<Case> cases = {
        {0, 200, "0000000c"},     // one block of padding: C = 8, b = 12
        {8, 212, "00000018"},     // a full block of padding: C = 16, b = 24
        {100, 328, "0000008c"},   // C = 104, b = 140
        {5000, 6868, "00001a18"}, // C = 5008, b = 6680
    };
    QZSecurity security;
    security.savePublicKey(publicKey());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.payloadSize);
        const std::string payload = payloadOfSize(c.payloadSize);
        const auto envelope = security.encryptPost(payload);
        ASSERT_TRUE(envelope);
        ASSERT_EQ(envelope->size(), c.envelopeLength);
        // A 1024-bit key gives 128 bytes of ciphertext, which are 4 * 43 = 172 characters of
        // Base64, or ac in hexadecimal.
        EXPECT_EQ(envelope->substr(0, 8), "000000ac");
        EXPECT_EQ(envelope->substr(180, 8), c.bodyDigits);

        const auto desKey = rsaOpen(envelope->substr(8, 172));
        ASSERT_TRUE(desKey);
        // decryptResponse() uses the key left in the global buffer, so after sealing it must be
        // the very key that was sent.
        EXPECT_EQ(*desKey, currentDesKey()) << "the key left current is the envelope's";
        EXPECT_EQ(desKey->find_first_not_of(kSourceString), std::string::npos);
        EXPECT_EQ(desOpen(*desKey, envelope->substr(188)), payload);
    }
}

TEST_F(EnvelopeTest, RepliesSealedOutsideOpenWithOrWithoutLineBreaks) {
    QZSecurity security;
    security.savePublicKey(publicKey());
    // Sealing comes first because it draws the key under which the replies below are made and
    // opened.
    ASSERT_TRUE(security.encryptPost("{\"req\":1}"));
    // The 80 filler characters make the reply long enough for its Base64 to exceed one line of 64.
    // The check on the line break further down makes sure of that.
    const std::string reply = "{\"js\":\"js://wappay?url=http%3A%2F%2Fpay.example%2F\",\"text\":\"支付\",\"pad\":\"" +
                              std::string(80, 'x') + "\"}";
    const std::string lines = desSeal(currentDesKey(), reply);
    ASSERT_NE(lines.find('\n'), std::string::npos);
    std::string crlf;
    for (char c : lines) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);

    // The same ciphertext arrives on one line, with line feeds, with carriage returns and line
    // feeds, and with a line break at the end. Each form must give the identical reply.
    for (const std::string& text : {desSeal(currentDesKey(), reply, true), lines, crlf, lines + "\n"}) {
        EXPECT_EQ(security.decryptResponse(text), reply) << text;
    }
}

// Each envelope replaces the key in the global buffer. A reply must therefore be opened before the
// next request is sealed, since the older key is gone after that.
TEST_F(EnvelopeTest, OnlyTheLatestEnvelopesReplyOpens) {
    QZSecurity security;
    security.savePublicKey(publicKey());
    const std::string payload = "{\"order\":\"same\"}";
    const auto first = security.encryptPost(payload);
    const std::string firstKey = currentDesKey();
    const auto second = security.encryptPost(payload);
    const std::string secondKey = currentDesKey();
    ASSERT_TRUE(first && second);
    // Equal payloads give equal lengths but different text, because every envelope has a new
    // Triple-DES key.
    EXPECT_EQ(first->size(), second->size());
    EXPECT_NE(*first, *second);
    EXPECT_NE(firstKey, secondKey);

    const std::string firstReply = "{\"reply\":\"to the first\"}";
    const std::string secondReply = "{\"reply\":\"to the second\"}";
    // Only the text is ruled out, not success as such. A wrong key leaves random bytes, and now
    // and then these end in something that looks like valid padding.
    EXPECT_NE(security.decryptResponse(desSeal(firstKey, firstReply)), firstReply);
    EXPECT_EQ(security.decryptResponse(desSeal(secondKey, secondReply)), secondReply);
}

TEST_F(EnvelopeTest, SizeQueriesFollowTheConvention) {
    // Every row: a size query, one byte too little, no buffer with enough room, then exactly
    // the size asked for.
    struct Case {
        const char* name;
        // Runs once per row, before the four calls, and puts the global key buffers into the state
        // that the function under test reads.
        std::function<void()> setUp;
        std::function<int32_t(unsigned char*, int32_t*)> call;
        int32_t needed;
        int32_t written;
        bool text;  // a text output ends with a zero byte
    };
    const std::string key = publicKey();
    std::string reply;  // a reply under the key that makeReply makes current
    // The decrypting rows hold `reply` by reference and read it when they are called, so they see
    // the text sealed by their own setUp and not the empty one from when the table was built.
    const auto makeReply = [&] {
        QZSecuRandomNumberStrWithCount(24);
        reply = desSeal(currentDesKey(), "twelve bytes", true);  // 12 bytes: 16 of ciphertext, 24 of Base64
    };
    const std::string payload = payloadOfSize(100);
    // A text output needs one byte more than it writes: "hello" is padded to 8 bytes, which become
    // 12 characters, so 13 are asked for. The envelope asks for two more, 330 for 328. The
    // decrypting rows ask for more room than they fill, so the plain text's length is the number
    // returned.
    const std::vector<Case> cases = {
        {"EncryptText1", [] {}, [&](unsigned char* o, int32_t* l) { return QZSecuEncryptText1(o, l, "abc", key.c_str()); },
         173, 172, true},
        {"EncryptText", [&] { QZSecuInit(key.c_str(), static_cast<int32_t>(key.size())); },
         [](unsigned char* o, int32_t* l) { return QZSecuEncryptText(o, l, "abc"); }, 173, 172, true},
        {"EncryptTripleEESKey", [&] { QZSecuInit(key.c_str(), static_cast<int32_t>(key.size())); },
         [](unsigned char* o, int32_t* l) { return QZSecuEncryptTripleEESKey(o, l); }, 173, 172, true},
        {"TripleDES encrypt", [] { QZSecuRandomNumberStrWithCount(24); },
         [](unsigned char* o, int32_t* l) { return QZSecuTripleDES(o, l, "hello", 0); }, 13, 12, true},
        {"TripleDES decrypt", makeReply,
         [&](unsigned char* o, int32_t* l) { return QZSecuTripleDES(o, l, reply.c_str(), 1); }, 32, 12, false},
        {"DecryptResponse", makeReply,
         [&](unsigned char* o, int32_t* l) { return QZSecuDecryptResponse(o, l, reply.c_str()); }, 32, 12, false},
        {"EncryptPost", [&] { QZSecuInit(key.c_str(), static_cast<int32_t>(key.size())); },
         [&](unsigned char* o, int32_t* l) { return QZSecuEncryptPost(o, l, payload.c_str()); }, 330, 328, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        int32_t len = 0;
        EXPECT_EQ(c.call(nullptr, &len), kQZSecuBufferTooSmall);
        EXPECT_EQ(len, c.needed);

        // One byte more than needed is allocated, and all of it is filled with 0xAA, so that a
        // write past the stated capacity or during a refused call can be seen.
        std::vector<unsigned char> buffer(static_cast<size_t>(c.needed) + 1, 0xAA);
        len = c.needed - 1;
        EXPECT_EQ(c.call(buffer.data(), &len), kQZSecuBufferTooSmall);
        EXPECT_EQ(len, c.needed) << "one byte too little answers the same size";
        // A refused call must leave the buffer untouched, without even a partial result.
        EXPECT_TRUE(std::all_of(buffer.begin(), buffer.end(), [](unsigned char b) { return b == 0xAA; }));

        len = c.needed;
        // Enough capacity but no buffer is an error of its own. Reporting a missing size here
        // would send the caller round in circles.
        EXPECT_EQ(c.call(nullptr, &len), kQZSecuNoOutput);
        EXPECT_EQ(len, c.needed);

        len = c.needed;
        ASSERT_EQ(c.call(buffer.data(), &len), c.written);
        // QZSecuEncryptPost leaves the capacity; the others report what they wrote.
        EXPECT_EQ(len, std::string(c.name) == "EncryptPost" ? c.needed : c.written);
        if (c.text) {
            EXPECT_EQ(buffer[static_cast<size_t>(c.written)], 0);
        }
        EXPECT_EQ(buffer[static_cast<size_t>(c.needed)], 0xAA) << "nothing beyond the capacity";
    }
}

TEST_F(EnvelopeTest, SizeQueriesAnswerWhatTheEncryptionThenWrites) {
    // A query is answered without encrypting; it must still say exactly what the real call does,
    // for every text length up to the RSA limit and one past it.
    const std::string key = publicKey();
    // PKCS#1 v1.5 padding takes at least 11 of the 128 bytes, which leaves 117 for the text. The
    // last round, with 118, must fail in the query as well as in the real call.
    for (size_t length = 0; length <= 118; ++length) {
        SCOPED_TRACE(length);
        const std::string text(length, 'q');
        int32_t len = 0;
        const int32_t query = QZSecuEncryptText1(nullptr, &len, text.c_str(), key.c_str());
        unsigned char out[200];
        int32_t capacity = sizeof out;
        const int32_t written = QZSecuEncryptText1(out, &capacity, text.c_str(), key.c_str());
        if (length <= 117) {
            EXPECT_EQ(query, kQZSecuBufferTooSmall);
            EXPECT_EQ(len, 173);
            EXPECT_EQ(written, 172);
            EXPECT_EQ(capacity, 172);
            // Only the shortest and the longest text are opened outside, since each check starts
            // an openssl process.
            if (length == 0 || length == 117) {
                EXPECT_EQ(rsaOpen(reinterpret_cast<const char*>(out)), text);
            }
        } else {
            EXPECT_EQ(query, kQZSecuEncryptionFailed);
            EXPECT_EQ(len, 0) << "left unchanged";
            EXPECT_EQ(written, kQZSecuEncryptionFailed);
        }
    }

    // The envelope, for payload lengths around the Triple-DES blocks and the Base64 groups.
    QZSecuInit(key.c_str(), static_cast<int32_t>(key.size()));
    std::vector<size_t> lengths;
    // Lengths 0 to 25 pass through every remainder by 8 several times. The larger ones lie just
    // below, on and just above 1024 and 8192.
    for (size_t length = 0; length <= 25; ++length) lengths.push_back(length);
    for (size_t length : {1023u, 1024u, 1025u, 8191u, 8192u, 8193u}) lengths.push_back(length);
    for (size_t length : lengths) {
        SCOPED_TRACE(length);
        const std::string payload = payloadOfSize(length);
        int32_t needed = 0;
        ASSERT_EQ(QZSecuEncryptPost(nullptr, &needed, payload.c_str()), kQZSecuBufferTooSmall);
        std::vector<unsigned char> buffer(static_cast<size_t>(needed), 0xAA);
        int32_t capacity = needed - 1;
        EXPECT_EQ(QZSecuEncryptPost(buffer.data(), &capacity, payload.c_str()), kQZSecuBufferTooSmall);
        EXPECT_EQ(capacity, needed);
        // The refused call before has already set the capacity to the size needed, so the same
        // variable serves the call that succeeds.
        const int32_t written = QZSecuEncryptPost(buffer.data(), &capacity, payload.c_str());
        ASSERT_EQ(written, needed - 2) << "all but the zero byte and the key part's zero byte";
        const std::string envelope(reinterpret_cast<const char*>(buffer.data()), static_cast<size_t>(written));
        const size_t body = std::stoul(envelope.substr(180, 8), nullptr, 16);
        EXPECT_EQ(envelope.substr(0, 8), "000000ac");
        // Base64 written as a formula: 8 bytes of payload are padded to 16, (16 + 2) / 3 gives 6
        // groups, and these make 24 characters.
        EXPECT_EQ(body, 4 * (((length / 8 + 1) * 8 + 2) / 3));
        EXPECT_EQ(envelope.size(), 188 + body);
        if (length == 0 || length == 8193) {
            EXPECT_EQ(desOpen(currentDesKey(), envelope.substr(188)), payload);
        }
    }
}

TEST_F(EnvelopeTest, AChangedKeyTextSealsAtOnce) {
    // The parsed key is kept while the text stays the same; any change must be heard, also when
    // the new text sits in the same buffer or the old one was refused.
    const std::string first = publicKey();
    const std::string second = keys_->otherRsa1024;
    unsigned char out[173];
    // Seals under whatever key QZSecuInit installed last. The 173 bytes hold 172 characters and
    // the closing zero, so the buffer can be read as a C string.
    const auto sealUnderInstalled = [&] {
        int32_t len = sizeof out;
        EXPECT_EQ(QZSecuEncryptText(out, &len, "the key"), 172);
        return std::string(reinterpret_cast<const char*>(out));
    };
    QZSecuInit(first.c_str(), static_cast<int32_t>(first.size()));
    EXPECT_EQ(rsaOpen(sealUnderInstalled()), "the key");
    QZSecuInit(second.c_str(), static_cast<int32_t>(second.size()));
    const std::string underSecond = sealUnderInstalled();
    EXPECT_EQ(rsaOpen(underSecond, "other1024.pem"), "the key");
    EXPECT_FALSE(rsaOpen(underSecond)) << "not under the first key";

    const std::string refused = "not a key!";
    QZSecuInit(refused.c_str(), static_cast<int32_t>(refused.size()));
    int32_t len = sizeof out;
    EXPECT_EQ(QZSecuEncryptText(out, &len, "the key"), kQZSecuKeyRefused);
    // Installs a good key again after the refused one. The refusal must not stick, and the key
    // parsed before it must not be used for the wrong text.
    QZSecuInit(first.c_str(), static_cast<int32_t>(first.size()));
    EXPECT_EQ(rsaOpen(sealUnderInstalled()), "the key");
}

TEST_F(EnvelopeTest, ForkedChildrenDrawOtherBytesThanTheirParent) {
    // A child starts with a copy of the parent's generator; unless it reseeds, both would hand
    // out the same bytes next (the same Triple-DES keys, the same RSA filler).
    auto& random = tirel::SecureRandom::shared();
    // Drawing once before the fork makes sure that the generator is already set up. Otherwise each
    // child would start its own from nothing, and the test would prove little.
    uint8_t warmUp[16];
    ASSERT_TRUE(random.fill(warmUp, sizeof warmUp));
    // Forks a child that draws 32 bytes and sends them through a pipe. Any failure, whether in the
    // pipe, the fork, the drawing or the writing, gives an empty optional.
    const auto drawInChild = [&]() -> std::optional<std::string> {
        int pipeFds[2];
        if (pipe(pipeFds) != 0) return std::nullopt;
        const pid_t pid = fork();
        if (pid == 0) {
            uint8_t bytes[32];
            const bool ok = random.fill(bytes, sizeof bytes);
            const bool written = ok && write(pipeFds[1], bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes);
            // Leaves without running exit handlers or flushing the standard streams, because the
            // child has copies of the test runner's state and would print its buffered output a
            // second time.
            _exit(written ? 0 : 1);
        }
        // With the parent's writing end closed, a child that dies early makes the read return
        // end-of-file; while it stayed open, the read would wait for ever.
        close(pipeFds[1]);
        std::string bytes(32, '\0');
        const ssize_t got = pid > 0 ? read(pipeFds[0], bytes.data(), bytes.size()) : -1;
        close(pipeFds[0]);
        int status = 0;
        // Collects the child, so that it does not remain as a zombie and its exit code can be
        // checked.
        if (pid > 0) waitpid(pid, &status, 0);
        if (got != 32 || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
        return bytes;
    };
    // The parent draws nothing between the two forks, so both children inherit the same state.
    // That is why they are compared with each other too, and not only with the parent.
    const auto firstChild = drawInChild();
    const auto secondChild = drawInChild();
    std::string parent(32, '\0');
    ASSERT_TRUE(random.fill(reinterpret_cast<uint8_t*>(parent.data()), parent.size()));
    ASSERT_TRUE(firstChild && secondChild);
    EXPECT_NE(*firstChild, parent);
    EXPECT_NE(*secondChild, parent);
    EXPECT_NE(*firstChild, *secondChild);
}

TEST_F(EnvelopeTest, KeysThatCannotSealAreRefusedAndNothingIsWritten) {
    struct Case {
        const char* name;
        std::string key;
    };
    // Line feeds are skipped while decoding, so only the length refuses this one.
    const std::string tooLong = publicKey() + std::string(1024 - publicKey().size(), '\n');
    // The rows cover RSA of another size, a key of another algorithm, text that does not decode,
    // bytes that are no key, a good key with stray characters behind it, a text of 1024 characters
    // and no text at all.
    const std::vector<Case> cases = {
        {"2048-bit RSA", keys_->rsa2048},
        {"EC P-256", keys_->ec},
        {"not Base64", "not a key!"},
        {"Base64 of no key", Base64::encode(std::string("hello world"))},
        {"unpadded tail dropped by lenient decoders", publicKey() + "QQ"},
        {"1024 characters", tooLong},
        {"empty", ""},
    };
    // The settings object is shared, so the built-in key is remembered here and put back at the
    // end of each row.
    const std::string built = tirel::Settings::shared().gatewayPublicKey;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char buffer[200];
        std::memset(buffer, 0xAA, sizeof buffer);
        int32_t len = sizeof buffer;
        const int32_t code = QZSecuEncryptText1(buffer, &len, "abc", c.key.c_str());
        EXPECT_EQ(code, kQZSecuKeyRefused);
        EXPECT_EQ(len, static_cast<int32_t>(sizeof buffer)) << "len is left unchanged";
        EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](unsigned char b) { return b == 0xAA; }));
        EXPECT_EQ(Encrptpt("abc", c.key.c_str()), nullptr);

        // Stored or built in, such a key seals nothing.
        QZSecurity security;
        security.savePublicKey(c.key);
        // savePublicKey() stores the text without judging it; a bad key is refused only when
        // something is to be sealed with it.
        EXPECT_EQ(security.publicKey(), c.key);
        EXPECT_FALSE(security.encryptPost("{}"));
        // The stored key goes before the built-in one, so it has to be removed before the key in
        // the settings is used at all.
        tirel::testing::currentPlatform().keychain().removeKey("public_key");
        tirel::Settings::shared().gatewayPublicKey = c.key;
        EXPECT_FALSE(security.encryptPost("{}"));
        tirel::Settings::shared().gatewayPublicKey = built;
    }
    for (const auto& line : tirel::testing::logLines()) {
        // Key texts must not reach the log. The sample starts 40 characters in, past most of the
        // header that keys of the same kind share, so a match would point to this very key.
        EXPECT_EQ(line.find(keys_->rsa2048.substr(40, 40)), std::string::npos) << line;
        EXPECT_EQ(line.find(publicKey().substr(40, 40)), std::string::npos) << line;
    }
}

TEST_F(EnvelopeTest, KeysWithoutNullParametersAndTheRsaTextLimit) {
    // Some encoders leave out the algorithm's NULL. Such a key must still be accepted and must
    // seal for the same private key.
    const std::string bare = withoutNullParameters(publicKey());
    ASSERT_NE(bare, publicKey());
    const std::string limit(117, 'k');
    const std::string over(118, 'k');

    unsigned char out[173];
    int32_t len = sizeof out;
    ASSERT_EQ(QZSecuEncryptText1(out, &len, limit.c_str(), bare.c_str()), 172);
    EXPECT_EQ(rsaOpen(reinterpret_cast<const char*>(out)), limit);

    len = sizeof out;
    EXPECT_EQ(QZSecuEncryptText1(out, &len, over.c_str(), publicKey().c_str()), kQZSecuEncryptionFailed);
    // A failed encryption leaves the capacity as it was, so a caller cannot mistake it for a
    // request for a larger buffer.
    EXPECT_EQ(len, static_cast<int32_t>(sizeof out));
    EXPECT_EQ(Encrptpt(over.c_str(), publicKey().c_str()), nullptr);
}

TEST_F(EnvelopeTest, EncrptptAllocatesAndLeavesTheBuffersAlone) {
    // Puts known contents into both global buffers, so that any change made by the calls below
    // shows up.
    QZSecuInit("installed", 9);
    QZSecuRandomNumberStrWithCount(24);
    // Copies the whole buffer with its zero bytes, not just the text, so a write beyond the text
    // is noticed as well.
    const std::string installed(gRSAPublicKey, sizeof gRSAPublicKey);
    const std::string desKey(gTripleDESKey, sizeof gTripleDESKey);

    char* first = Encrptpt("secret text", publicKey().c_str());
    char* second = Encrptpt("secret text", publicKey().c_str());
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(std::strlen(first), 172u);
    EXPECT_STRNE(first, second) << "new filler bytes on every call";
    EXPECT_EQ(rsaOpen(first), "secret text");
    // The returned text belongs to the caller and is released with free(), not with delete.
    std::free(first);
    std::free(second);
    EXPECT_EQ(std::string(gRSAPublicKey, sizeof gRSAPublicKey), installed);
    EXPECT_EQ(std::string(gTripleDESKey, sizeof gTripleDESKey), desKey);
}

TEST_F(EnvelopeTest, RepliesThatDoNotOpenWriteNothing) {
    // Sets the key directly instead of sealing something, since a random key would make the
    // results of the rows below vary between runs.
    makeDesKeyCurrent(kFixedKey);
    const std::string good = desSeal(kFixedKey, "{\"a\":1}", true);
    const std::string otherKeysReply = desSeal(kOtherKey, kOtherKeysPlain, true);
    // Confirms with openssl that this pair of keys really ends in broken padding, so the row
    // "under another key" cannot succeed by chance.
    ASSERT_FALSE(desOpen(kFixedKey, otherKeysReply));
    struct Case {
        const char* name;
        std::string text;
    };
    // The text {"a":1} has 7 bytes, so one more fills a block. In the first padding row the last
    // byte claims 3 bytes of padding but the third from the end is 7. In the last row nine bytes
    // of 9 follow the text, which is more than a block can hold.
    const std::vector<Case> cases = {
        {"empty", ""},
        {"not Base64", "!!!!" + good},
        {"a space inside", good.substr(0, 4) + " " + good.substr(4)},
        {"a lone carriage return", good.substr(0, 4) + "\r" + good.substr(4)},
        {"an unpadded tail", good + "QQ"},
        {"data after the padding", Base64::encode(std::string("12345")) + "QUJD"},
        {"not whole blocks", Base64::encode(std::string("twelve bytes"))},
        {"under another key", otherKeysReply},
        // PKCS#7: every padding byte holds the padding's length, not only the last one.
        {"padding bytes that disagree", desSealBlocks(kFixedKey, std::string("{\"a\":1} abcde\x07\x03\x03", 16))},
        {"a full padding block with one byte off",
         desSealBlocks(kFixedKey, std::string("{\"a\":1} \x08\x08\x08\x08\x07\x08\x08\x08", 16))},
        {"padding of zero", desSealBlocks(kFixedKey, std::string("{\"a\":1}\x00", 8))},
        {"padding longer than a block", desSealBlocks(kFixedKey, std::string("{\"a\":1}\x09\x09\x09\x09\x09\x09\x09\x09\x09", 16))},
    };
    QZSecurity security;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        unsigned char buffer[256];
        std::memset(buffer, 0xAA, sizeof buffer);
        int32_t len = sizeof buffer;
        // Any negative code will do here. What matters is that the buffer stays untouched and that
        // QZSecurity turns the failure into an empty optional.
        EXPECT_LT(QZSecuDecryptResponse(buffer, &len, c.text.c_str()), 0);
        EXPECT_TRUE(std::all_of(std::begin(buffer), std::end(buffer), [](unsigned char b) { return b == 0xAA; }));
        EXPECT_FALSE(security.decryptResponse(c.text));
    }
    // The good reply still opens after all the refused ones, so a failure does not use up or
    // change the current key.
    EXPECT_EQ(security.decryptResponse(good), "{\"a\":1}");
    // A zero byte would cut the text short and open only what precedes it.
    EXPECT_FALSE(security.decryptResponse(good + std::string(1, '\0') + "tail"));
    // This one decrypts correctly and has valid padding; it is refused because a reply has to be
    // UTF-8 text.
    EXPECT_FALSE(security.decryptResponse(desSeal(kFixedKey, "\xff\xfe not UTF-8", true)));
    EXPECT_FALSE(security.decryptResponse(std::nullopt));
}

TEST_F(EnvelopeTest, TripleDesKeysAreFreshCharactersOfTheAlphabet) {
    ASSERT_EQ(std::strlen(kSourceString), 36u);
    std::string alphabet(kSourceString);
    // Sorting makes the check independent of the order in which kSourceString lists its
    // characters; only the set of 36 is fixed.
    std::sort(alphabet.begin(), alphabet.end());
    EXPECT_EQ(alphabet, "0123456789abcdefghijklmnopqrstuvwxyz");

    // The longest count allowed: 127 characters and the closing zero fill the buffer of 128.
    QZSecuRandomNumberStrWithCount(127);
    EXPECT_EQ(std::strlen(gTripleDESKey), 127u);
    QZSecuRandomNumberStrWithCount(24);
    const std::string first = currentDesKey();
    EXPECT_EQ(std::strlen(gTripleDESKey), 24u);
    // The 127 characters drawn before must be gone completely. All 104 bytes after the new key are
    // zero.
    EXPECT_TRUE(std::all_of(gTripleDESKey + 24, gTripleDESKey + 128, [](char c) { return c == 0; }));
    EXPECT_EQ(first.find_first_not_of(kSourceString), std::string::npos);
    QZSecuRandomNumberStrWithCount(24);
    EXPECT_NE(currentDesKey(), first);

    // Zero, a negative count and one too large for the closing zero leave an empty key, so no
    // earlier key stays in use by mistake.
    for (int32_t count : {0, -1, 128}) {
        QZSecuRandomNumberStrWithCount(count);
        EXPECT_EQ(std::strlen(gTripleDESKey), 0u) << count;
    }
}

TEST_F(EnvelopeTest, InstallingAKeyTextZeroFillsTheBuffer) {
    const std::string longer(1023, 'L');
    // Fills the buffer to its limit, 1023 characters and a zero, so that the short text installed
    // next has something to clear away.
    QZSecuInit(longer.c_str(), 1023);
    EXPECT_EQ(std::strlen(gRSAPublicKey), 1023u);
    QZSecuInit("short", 5);
    EXPECT_STREQ(gRSAPublicKey, "short");
    EXPECT_TRUE(std::all_of(gRSAPublicKey + 5, gRSAPublicKey + 1024, [](char c) { return c == 0; }));

    // A text that would leave no closing zero is refused; no older key stays installed either.
    const std::string overlong(1024, 'L');
    QZSecuInit(overlong.c_str(), 1024);
    EXPECT_EQ(std::strlen(gRSAPublicKey), 0u);
    QZSecuInit("short", 5);
    // A null text clears the buffer whatever length comes with it, as an overlong one does.
    QZSecuInit(nullptr, 5);
    EXPECT_EQ(std::strlen(gRSAPublicKey), 0u);
}

TEST_F(EnvelopeTest, ThePublicKeyInForce) {
    QZSecurity security;
    // While the keychain holds no key, the one from the settings is used.
    EXPECT_EQ(security.publicKey(), tirel::Settings::shared().gatewayPublicKey);
    // A 1024-bit public key takes 162 bytes in this form, and 162 / 3 * 4 = 216 characters of
    // Base64.
    EXPECT_EQ(security.publicKey().size(), 216u);

    security.savePublicKey(publicKey());
    // Saving nothing is ignored; it neither deletes the stored key nor brings back the built-in
    // one.
    security.savePublicKey(std::nullopt);
    EXPECT_EQ(security.publicKey(), publicKey());
    EXPECT_EQ(tirel::testing::currentPlatform().keychain().stringForKey("public_key"), publicKey());
    EXPECT_EQ(QZSecurity().publicKey(), publicKey()) << "kept in the keychain, not in the object";

    EXPECT_FALSE(security.encryptPost(std::nullopt));
    EXPECT_FALSE(security.encryptPost(std::string("a\0b", 3))) << "a zero byte would cut the payload short";
}

TEST_F(EnvelopeTest, TheBuiltInKeySeals) {
    const auto envelope = QZSecurity().encryptPost("{\"a\":12}");  // 8 bytes
    ASSERT_TRUE(envelope);
    // Eight bytes are padded to 16 and become 24 characters, which with the 188 before them make
    // 212. Only the length is checked, since the suite holds no private key that would open this
    // envelope.
    EXPECT_EQ(envelope->size(), 212u);
}

TEST_F(EnvelopeTest, ToolSealsAndOpensLikeTheOutsideEnd) {
    const std::string payload = "{\"biz\":\"order\",\"text\":\"订单\"}";
    const auto sealed = runTool({"seal", "--public-key", publicKey(), "--print-key"}, payload);
    ASSERT_EQ(sealed.exitCode, 0) << sealed.err;
    const auto newline = sealed.out.find('\n');
    ASSERT_NE(newline, std::string::npos);
    const std::string envelope = sealed.out.substr(0, newline);
    const std::string printedKey = sealed.out.substr(newline + 1);
    // The key is printed on a line of its own after the envelope: 24 characters and the line
    // break.
    EXPECT_EQ(printedKey.size(), 25u);
    const auto desKey = rsaOpen(envelope.substr(8, 172));
    ASSERT_TRUE(desKey);
    EXPECT_EQ(*desKey + "\n", printedKey);
    EXPECT_EQ(desOpen(*desKey, envelope.substr(188)), payload);

    const std::string reply = "{\"ok\":true}";
    // The reply goes in as openssl writes it, ending in a line break, and comes out byte for byte,
    // with nothing added at its end.
    const auto opened = runTool({"open", "--des-key", *desKey}, desSeal(*desKey, reply) + "\n");
    EXPECT_EQ(opened.exitCode, 0) << opened.err;
    EXPECT_EQ(opened.out, reply);

    struct Failure {
        std::vector<std::string> args;
        std::string input;
        int exitCode;
        std::string message;  // what standard error says is wrong
    };
    // Exit code 2 stands for a wrong command line, such as a missing option or a key of the wrong
    // length, and 1 for input that was read but cannot be processed. "QUJD" decodes to the 3 bytes
    // that the message names.
    const std::vector<Failure> failures = {
        {{"seal"}, payload, 2, "seal needs --public-key KEY"},
        {{"seal", "--public-key", keys_->rsa2048}, payload, 1, "not a 1024-bit RSA public key"},
        {{"seal", "--public-key", "-----BEGIN PUBLIC KEY-----"}, payload, 1, "the public key is not Base64 text"},
        {{"seal", "--public-key", std::string(1024, 'A')}, payload, 1, "the public key is too long"},
        {{"seal", "--public-key", publicKey()}, std::string("a\0b", 3), 1, "the payload contains a zero byte"},
        {{"open"}, "", 2, "open needs --des-key KEY"},
        {{"open", "--des-key", "short"}, "", 2, "24-character"},
        {{"open", "--des-key", kFixedKey}, desSeal(kOtherKey, kOtherKeysPlain), 1, "could not be opened with that key"},
        {{"open", "--des-key", *desKey}, "not base64!", 1, "the reply is not Base64 text"},
        {{"open", "--des-key", *desKey}, "QUJD\n", 1, "the reply is not whole Triple-DES blocks (3 bytes)"},
        {{"open", "--des-key", *desKey}, "\n", 1, "the reply is empty"},
    };
    for (const auto& f : failures) {
        const auto run = runTool(f.args, f.input);
        EXPECT_EQ(run.exitCode, f.exitCode) << f.args.front() << ": " << run.err;
        // A failed run prints nothing on standard output, so a script that pipes the result
        // onwards never passes on a partial one.
        EXPECT_TRUE(run.out.empty());
        EXPECT_NE(run.err.find(f.message), std::string::npos) << run.err;
    }
}

}  // namespace
