// tirel-tool md5, geometry and sign, run as the integrator runs them.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/support/CommandRunner.h"
#include "tests/support/ReferenceMd5.h"

namespace {

using tirel::testing::CommandResult;
using tirel::testing::referenceMd5;
using tirel::testing::runTool;

TEST(DigestCommands, GeometryPrintsWhatInitControllComputes) {
    struct Case {
        std::vector<std::string> args;
        std::string json;
    };
    // In orientations 3 and 4 the longer side becomes the width, whichever way the sides were
    // given: 320 by 568 turns into 568 by 320, while 1024 by 768 stays as it is. Orientation 1
    // keeps the shorter side as the width.
    const std::vector<Case> cases = {
        {{"--width", "320", "--height", "568", "--scale", "2", "--idiom", "0", "--orientation", "3"},
         R"({"scaleValue":0.5,"screenWidth":568,"screenHeight":320,"webViewWidth":521,"webViewHeight":326})"},
        {{"--width", "320", "--height", "568", "--scale", "2", "--idiom", "0", "--orientation", "1"},
         R"({"scaleValue":0.5,"screenWidth":320,"screenHeight":568,"webViewWidth":320,"webViewHeight":320})"},
        {{"--width", "768", "--height", "1024", "--scale", "1", "--idiom", "1", "--orientation", "4"},
         R"({"scaleValue":1.0,"screenWidth":1024,"screenHeight":768,"webViewWidth":844,"webViewHeight":528})"},
        {{"--width", "1024", "--height", "768", "--scale", "2", "--idiom", "1", "--orientation", "3"},
         R"({"scaleValue":0.5,"screenWidth":1024,"screenHeight":768,"webViewWidth":422,"webViewHeight":264})"},
        // Scale and idiom left out: not reported by the platform (scale 1, density 163).
        {{"--orientation", "1", "--width", "320", "--height", "480"},
         R"({"scaleValue":0.5,"screenWidth":320,"screenHeight":480,"webViewWidth":163,"webViewHeight":163})"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> args = {"geometry"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const CommandResult run = runTool(args);
        EXPECT_EQ(run.exitCode, 0) << run.err;
        // The output is compared as text, so the order of the keys, the "1.0" with its decimal and
        // the single line break at the end are all part of what callers may rely on.
        EXPECT_EQ(run.out, c.json + "\n");
    }
}

TEST(DigestCommands, Md5) {
    const CommandResult run = runTool({"md5", "message digest"});
    EXPECT_EQ(run.exitCode, 0);
    // This input is one of the test strings of RFC 1321, so the expected digest does not stem from
    // the code being tested.
    EXPECT_EQ(run.out, "f96b697d7cb7938d525a2f31aaf161d0\n");
}

TEST(DigestCommands, SignedListVerifiesWithTheRawRoleName) {
    const CommandResult run = runTool({"sign", "--app-id", "A1", "--app-key", "K-123", "--ivc", "C 1", "--role-name",
                                       "勇者", "open_id=o", "login_key=k", "server_id=s1", "role_name=勇者", "callback=cb"});
    ASSERT_EQ(run.exitCode, 0) << run.err;
    ASSERT_FALSE(run.out.empty());
    ASSERT_EQ(run.out.back(), '\n');
    const std::string text = run.out.substr(0, run.out.size() - 1);
    // Searched from the end, because the signature is added after the sorted list and is not
    // sorted into it.
    const size_t at = text.rfind("&sign=");
    ASSERT_NE(at, std::string::npos);
    // The mark "&sign=" is 6 characters long; what follows it is the bare digest.
    const std::string list = text.substr(0, at), sign = text.substr(at + 6);

    std::vector<std::string> entries;
    // For the last entry find() returns npos, which min() turns into the length of the list. The
    // start then becomes that length plus one, and the loop ends.
    for (size_t start = 0; start <= list.size();) {
        size_t end = std::min(list.find('&', start), list.size());
        entries.push_back(list.substr(start, end - start));
        start = end + 1;
    }
    EXPECT_TRUE(std::is_sorted(entries.begin(), entries.end()));
    // The list carries the role name percent-encoded byte by byte in UTF-8, three bytes for each
    // of the two characters. A space is written as "%20" and not as a plus sign.
    EXPECT_NE(std::find(entries.begin(), entries.end(), "role_name=%E5%8B%87%E8%80%85"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "ivc=C%201"), entries.end());
    EXPECT_NE(std::find(entries.begin(), entries.end(), "app_id=A1"), entries.end());

    // Independently: the sorted list with the role name unescaped, "&", the key.
    std::string signedText;
    // Each entry is a copy, so putting the raw role name back changes the text to be signed but
    // not the list. The order stays that of the encoded entries.
    for (auto entry : entries) {
        if (entry.rfind("role_name=", 0) == 0) entry = "role_name=勇者";
        signedText += (signedText.empty() ? "" : "&") + entry;
    }
    EXPECT_EQ(sign, referenceMd5(signedText + "&K-123"));
    // The application key is part of the digest only and must not show up in the diagnostics.
    EXPECT_EQ(run.err.find("K-123"), std::string::npos);
}

TEST(DigestCommands, UsageErrorsExitTwoWithOneLine) {
    // The rows cover a missing or surplus argument, a missing option, a width that is not a
    // number, an option without its value, an unknown option and a repeated one.
    const std::vector<std::vector<std::string>> cases = {
        {"md5"},
        {"md5", "a", "b"},
        {"geometry", "--width", "320", "--height", "568"},
        {"geometry", "--width", "wide", "--height", "568", "--orientation", "1"},
        {"geometry", "--width", "320", "--height", "568", "--orientation", "1", "--scale"},
        {"geometry", "--width", "320", "--height", "568", "--orientation", "1", "--dpi", "2"},
        {"geometry", "--width", "320", "--width", "321", "--height", "568", "--orientation", "1"},
        {"sign", "--app-id", "A1"},
        {"sign", "--app-id", "A1", "--app-key", "K", "--role-name", "R", "open_id=o", "login_key=k", "role_name=R"},
    };
    for (const auto& args : cases) {
        const CommandResult run = runTool(args);
        EXPECT_EQ(run.exitCode, 2) << args.front() << " " << (args.size() > 1 ? args[1] : "");
        EXPECT_TRUE(run.out.empty()) << run.out;
        // Scripts can rely on this form: nothing on standard output, and exactly one line on
        // standard error that starts with the tool's name.
        EXPECT_EQ(run.err.rfind("tirel-tool: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
}

}  // namespace
