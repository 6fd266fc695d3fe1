// The general pasteboard and the keyed archive of the screenshot item: round trips, what an
// independent property-list reader sees in the archive, and archives that must be refused.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <map>
#include <string>
#include <vector>

#include <tirel/platform/foundation/Value.h>
#include "platform/uikit/KeyedArchiver.h"
#include <tirel/platform/uikit/Pasteboard.h>
#include "tests/support/CommandRunner.h"

namespace {

using tirel::platform::KeyedArchiver;
using tirel::platform::Pasteboard;
using tirel::platform::Value;
using Bytes = Value::Bytes;

// Copies the characters one by one into bytes. The length comes from the string, so a NUL inside
// would be kept.
Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

// The start of a PNG file, with the NUL and high bytes that a text conversion would break.
const Bytes kPngStart = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0xff, 0x00};

// The pasteboard holds one item at a time here, and setting data for a type replaces the whole
// item, not just the entry of that type. After the second call public.png is gone and the single
// item has one type.
TEST(Pasteboard, SettingDataReplacesWhateverWasThere) {
    Pasteboard pasteboard;
    EXPECT_FALSE(pasteboard.dataForType("public.png"));
    pasteboard.setData("public.png", {1, 2});
    pasteboard.setData("com.zobrel.zobrelClient.screenImage", kPngStart);
    // ASSERT stops the test when the count is wrong, because the next line indexes the first item.
    ASSERT_EQ(pasteboard.items().size(), 1u);
    EXPECT_EQ(pasteboard.items()[0].size(), 1u);
    EXPECT_FALSE(pasteboard.dataForType("public.png"));
    EXPECT_EQ(pasteboard.dataForType("com.zobrel.zobrelClient.screenImage"), kPngStart);

    pasteboard.setData("", {9});  // names no type: nothing changes
    EXPECT_EQ(pasteboard.dataForType("com.zobrel.zobrelClient.screenImage"), kPngStart);
    EXPECT_EQ(pasteboard.items().size(), 1u);
}

TEST(Pasteboard, ABigArchiveIsMovedInNotCopied) {
    Pasteboard pasteboard;
    Bytes archive(1 << 20, 0x5a);
    // The address is noted before the move. Moving a vector hands its buffer over, so finding the
    // same address afterwards proves that no step on the way copied the 1 MiB of data.
    const uint8_t* buffer = archive.data();
    pasteboard.setData("com.zobrel.zobrelClient.screenImage", std::move(archive));
    ASSERT_EQ(pasteboard.items().size(), 1u);
    // Bound as a reference, since a copy made here would have a buffer of its own and fail the
    // next check.
    const Bytes& kept = pasteboard.items()[0].at("com.zobrel.zobrelClient.screenImage");
    EXPECT_EQ(kept.data(), buffer);
    EXPECT_EQ(kept.size(), size_t(1) << 20);
}

// Writer and reader are tested against each other here, which cannot show that either follows the
// real format; the tests with Python's reader and writer below cover that.
TEST(KeyedArchiver, DictionaryOfTextsAndBytesComesBackUnchanged) {
    // The second row checks that an empty text and empty bytes come back as the kinds they were,
    // and that keys outside ASCII survive. The third shows that an empty dictionary can be
    // archived too.
    const std::vector<Value::Dict> cases = {
        {{"image_data", kPngStart}, {"scheme", "tirelgame"}},
        {{"备注", "中文 text"}, {"empty text", ""}, {"no bytes", Bytes{}}},
        {},
    };
    for (const auto& dictionary : cases) {
        auto archive = KeyedArchiver::archivedDataWithRootObject(dictionary);
        // Guards the dereference in the next line.
        ASSERT_TRUE(archive);
        EXPECT_EQ(KeyedArchiver::unarchiveObjectWithData(*archive), dictionary);
    }
}

// Reads an archive from standard input with Python's own property-list reader and prints
// its keyed-archive layout as JSON (data as hex).
const char* const kDescribeArchive = R"(
import json, plistlib, sys
raw = sys.stdin.buffer.read()
archive = plistlib.loads(raw)
objects = archive["$objects"]
def resolve(uid):
    assert isinstance(uid, plistlib.UID)
    return objects[uid.data]
root = archive["$top"]["root"]
dictionary = resolve(root)
def plain(value):
    return value.hex() if isinstance(value, bytes) else value
print(json.dumps({
    "binary": raw.startswith(b"bplist00"),
    "archiver": archive["$archiver"],
    "version": archive["$version"],
    "root": root.data,
    "null": objects[0],
    "class": resolve(dictionary["$class"]),
    "entries": {resolve(k): plain(resolve(v)) for k, v in zip(dictionary["NS.keys"], dictionary["NS.objects"])},
}))
)";

// The expected values describe the layout from outside: a binary property list, an object table,
// and references into it instead of nested values. Other programs read the archive by this layout,
// so changing it would break them even if the round trip still passed.
TEST(KeyedArchiver, AnotherReaderSeesTheKeyedArchiveLayout) {
    auto archive = KeyedArchiver::archivedDataWithRootObject({{"image_data", kPngStart}, {"scheme", "游戏game"}});
    ASSERT_TRUE(archive);
    // The string is built from a range because the archive contains NUL bytes, at which a
    // construction from a plain character pointer would stop.
    auto run = tirel::testing::runCommand({"python3", "-c", kDescribeArchive}, std::string(archive->begin(), archive->end()));
    // A failed assert or a missing key in the script ends Python with a non-zero code, and its
    // traceback is shown through run.err.
    ASSERT_EQ(run.exitCode, 0) << run.err;
    auto described = nlohmann::json::parse(run.out);
    EXPECT_EQ(described["binary"], true);
    EXPECT_EQ(described["archiver"], "NSKeyedArchiver");
    EXPECT_EQ(described["version"], 100000);
    // The root dictionary sits at index 1 because slot 0 of the object table is taken by the
    // "$null" text checked next.
    EXPECT_EQ(described["root"], 1);
    EXPECT_EQ(described["null"], "$null");
    EXPECT_EQ(described["class"],
              nlohmann::json::parse(R"({"$classname":"NSDictionary","$classes":["NSDictionary","NSObject"]})"));
    // The 14 image bytes arrive as 28 hex digits, with the NULs and the ff intact. Only data is
    // printed as hex, so scheme appearing as plain text shows that it was stored as a text.
    EXPECT_EQ(described["entries"],
              nlohmann::json::parse(R"({"image_data":"89504e470d0a1a0a0000000dff00","scheme":"游戏game"})"));
}

// Archiving is all or nothing: one unsuitable key or value makes the result empty, rather than an
// archive with that entry left out. The last row shows it, where a good scheme does not save the
// dictionary.
TEST(KeyedArchiver, ValuesAPropertyListCannotKeepAreNotArchived) {
    // Only texts and bytes are accepted as values. The length 3 is given for the NUL row because
    // otherwise the string would end at "a" and be acceptable. In the UTF-8 row c3 opens a
    // two-byte sequence that 28 cannot continue.
    const std::vector<Value::Dict> cases = {
        {{"n", 1}},
        {{"list", Value::list({"a"})}},
        {{"nested", Value::dict({{"a", "b"}})}},
        {{"null", Value::null()}},
        {{"nothing", Value()}},
        {{"nul", std::string("a\0b", 3)}},
        {{"bad utf-8", std::string("\xc3\x28")}},
        {{std::string("\xff"), "key not utf-8"}},
        {{"scheme", "ok"}, {"then", 2.5}},
    };
    for (const auto& dictionary : cases) EXPECT_FALSE(KeyedArchiver::archivedDataWithRootObject(dictionary));
}

// Writes archives of several shapes with Python's property-list writer, so that the reader
// meets layouts it did not write itself; prints them as JSON, shape name -> hex.
const char* const kWriteArchives = R"(
import json, plistlib
UID = plistlib.UID
def archive(objects, top=None, archiver="NSKeyedArchiver", version=100000):
    return {"$version": version, "$archiver": archiver, "$top": top or {"root": UID(1)}, "$objects": objects}
def described(name):
    return {"$classname": name, "$classes": [name, "NSObject"]}
def table(keys=None, values=None, key="scheme", value="tirelgame", name="NSDictionary"):
    entry = {"NS.keys": keys or [UID(2)], "NS.objects": values or [UID(3)], "$class": UID(4)}
    return ["$null", entry, key, value, described(name)]
shapes = {
    "mutable and shared": archive(["$null", described("NSMutableDictionary"),
        {"$class": UID(1), "NS.keys": [UID(3), UID(4)], "NS.objects": [UID(5), UID(5)]}, "a", "b", "same"],
        top={"root": UID(2)}),
    "other archiver": archive(table(), archiver="NSArchiver"),
    "other version": archive(table(), version=99999),
    "root is null": archive(table(), top={"root": UID(0)}),
    "root dangles": archive(table(), top={"root": UID(9)}),
    "root is no reference": archive(table(), top={"root": 1}),
    "array class": archive(table(name="NSArray")),
    "more keys than objects": archive(table(keys=[UID(2), UID(3)])),
    "key is data": archive(table(key=b"scheme")),
    "value is a number": archive(table(value=7)),
    "value is null": archive(table(values=[UID(0)])),
    "value dangles": archive(table(values=[UID(40)])),
}
print(json.dumps({name: plistlib.dumps(shape, fmt=plistlib.FMT_BINARY).hex() for name, shape in shapes.items()}))
)";

// Runs the script and turns its hex texts back into bytes, keyed by shape name. On failure it
// returns an empty map, which the caller has to check.
std::map<std::string, Bytes> writtenByPython() {
    auto run = tirel::testing::runCommand({"python3", "-c", kWriteArchives});
    // ASSERT cannot be used in a function that returns a value, so the failure is recorded here
    // and the early return below leaves the function.
    EXPECT_EQ(run.exitCode, 0) << run.err;
    std::map<std::string, Bytes> shapes;
    if (run.exitCode != 0) return shapes;
    const auto written = nlohmann::json::parse(run.out);
    for (const auto& [name, hex] : written.items()) {
        Bytes bytes;
        const std::string text = hex.get<std::string>();
        // Two hex digits make one byte, so "ff" becomes 255. The bound i + 1 keeps the pair inside
        // the text.
        for (size_t i = 0; i + 1 < text.size(); i += 2)
            bytes.push_back(static_cast<uint8_t>(std::stoi(text.substr(i, 2), nullptr, 16)));
        shapes[name] = bytes;
    }
    return shapes;
}

TEST(KeyedArchiver, ReadsArchivesOfOtherWritersAndRefusesMalformedOnes) {
    auto shapes = writtenByPython();
    // Without this check an empty map would go unnoticed: the refusal loop would have nothing to
    // test and pass.
    ASSERT_EQ(shapes.count("mutable and shared"), 1u);
    // Here the class stands at index 1 and the root at 2, so a reader that relied on fixed
    // positions would fail. Both keys refer to object 5, and each must get its text "same".
    EXPECT_EQ(KeyedArchiver::unarchiveObjectWithData(shapes["mutable and shared"]),
              (Value::Dict{{"a", "same"}, {"b", "same"}}));
    // The one acceptable shape is taken out, and all that remain must be refused. The standard
    // table has indexes 0 to 4, so references 9 and 40 point past its end.
    shapes.erase("mutable and shared");
    for (const auto& [shape, bytes] : shapes) {
        SCOPED_TRACE(shape);
        EXPECT_FALSE(KeyedArchiver::unarchiveObjectWithData(bytes));
    }
}

TEST(KeyedArchiver, DamagedBytesGiveNothing) {
    // The archive is dereferenced unchecked, which relies on this simple dictionary being
    // archivable. It is then the source of the truncated samples.
    const Bytes good = *KeyedArchiver::archivedDataWithRootObject({{"scheme", "tirelgame"}});
    // A binary property list is read from the trailer at its end, so even one missing last byte
    // must lead to a refusal. The XML text is a well-formed property list but holds no keyed
    // archive.
    const std::vector<Bytes> broken = {
        {},
        bytesOf("bplist00"),
        bytesOf("not a property list at all"),
        Bytes(good.begin(), good.begin() + static_cast<long>(good.size() / 2)),
        Bytes(good.begin(), good.end() - 1),
        bytesOf("<?xml version=\"1.0\"?><plist version=\"1.0\"><dict/></plist>"),
    };
    for (const auto& bytes : broken) EXPECT_FALSE(KeyedArchiver::unarchiveObjectWithData(bytes));
}

}  // namespace
