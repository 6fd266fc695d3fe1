/*
 * Converts a flat dictionary of texts and bytes to and from a binary property list in the keyed
 * archive layout, where objects sit in one table and name each other by index. Writing checks the
 * entries first, then reserves the indices and appends the objects in just that order. Reading
 * checks the header, follows the references through ObjectTable and gives up on the whole archive
 * at the first part that does not fit. Either direction returns nothing on failure, not a partial
 * result.
 */
#include "platform/uikit/KeyedArchiver.h"

#include <plist/plist.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "platform/foundation/DictBuilder.h"
#include "platform/foundation/Utf8.h"

namespace tirel::platform {

namespace {

constexpr uint64_t kArchiveVersion = 100000;
constexpr const char* kArchiverName = "NSKeyedArchiver";
constexpr uint64_t kRootUid = 1;

// Frees the node with everything below it. Only a root may be held this way, since a node put into
// a dictionary or array belongs to that parent.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistNode = std::unique_ptr<void, PlistFree>;

// The buffer comes from libplist's allocator, so it goes back through libplist and not through
// delete.
struct BinaryFree {
    void operator()(char* buffer) const { plist_to_bin_free(buffer); }
};

// Zero bytes are refused because newText() passes a C string, which would end at the first one and
// lose the rest.
bool isPlainText(const std::string& text) {
    return text.find('\0') == std::string::npos && Utf8::isValid(text);
}

plist_t newText(const std::string& text) { return plist_new_string(text.c_str()); }

plist_t newData(const Value::Bytes& bytes) {
    static const char kEmpty = 0;  // libplist copies from the pointer even for no bytes
    const char* raw = bytes.empty() ? &kEmpty : reinterpret_cast<const char*>(bytes.data());
    return plist_new_data(raw, bytes.size());
}

plist_t newClassDescription() {
    plist_t description = plist_new_dict();
    plist_dict_set_item(description, "$classname", plist_new_string("NSDictionary"));
    plist_t classes = plist_new_array();
    plist_array_append_item(classes, plist_new_string("NSDictionary"));
    plist_array_append_item(classes, plist_new_string("NSObject"));
    plist_dict_set_item(description, "$classes", classes);
    return description;
}

// False for a null node, so the result of a lookup that found nothing can be passed straight in.
bool isType(plist_t node, plist_type type) { return node && plist_get_node_type(node) == type; }

std::optional<std::string> textOf(plist_t node) {
    if (!isType(node, PLIST_STRING)) return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text) return std::nullopt;
    std::string result(text, length);
    // A string object marked as ASCII may still carry any bytes.
    if (!Utf8::isValid(result)) return std::nullopt;
    return result;
}

// Reads the archive's object table through references.
class ObjectTable {
public:
    // Borrows the array: the tree it belongs to must outlive the table and the nodes resolved from
    // it.
    explicit ObjectTable(plist_t objects) : objects_(objects) {}

    // The object a reference names; nothing for another node, the null object or a reference
    // outside the table.
    plist_t resolve(plist_t reference) const {
        if (!isType(reference, PLIST_UID)) return nullptr;
        uint64_t uid = 0;
        plist_get_uid_val(reference, &uid);
        // In a table of 5 objects, 1 to 4 resolve. The bound also keeps the cast below from
        // cutting the index, as the table's size is itself a 32-bit number.
        if (uid == 0 || uid >= plist_array_get_size(objects_)) return nullptr;
        return plist_array_get_item(objects_, static_cast<uint32_t>(uid));
    }

private:
    plist_t objects_;
};

// Text is tried first, then data. Another type, such as a number or a nested dictionary, gives
// nothing, and so does a string that is not valid UTF-8.
std::optional<Value> valueOf(plist_t node) {
    if (auto text = textOf(node)) return Value(std::move(*text));
    if (!isType(node, PLIST_DATA)) return std::nullopt;
    uint64_t length = 0;
    const char* raw = plist_get_data_ptr(node, &length);
    // A null pointer passes only with length 0, which becomes an empty byte value.
    if (!raw && length > 0) return std::nullopt;
    const auto* bytes = reinterpret_cast<const uint8_t*>(raw);
    return Value(Value::Bytes(bytes, bytes + length));
}

}  // namespace

std::optional<Value::Bytes> KeyedArchiver::archivedDataWithRootObject(const Value::Dict& dictionary) {
    // Checked before anything is built, because the code below takes each value that is not text
    // to be bytes and dereferences it as such.
    for (const auto& [key, value] : dictionary) {
        if (!isPlainText(key)) return std::nullopt;
        if (const std::string* text = value.text()) {
            if (!isPlainText(*text)) return std::nullopt;
        } else if (!value.isBytes()) {
            return std::nullopt;
        }
    }

    // Object table: 0 "$null", 1 the dictionary, then the keys, the values and the class.
    const uint64_t count = dictionary.size();
    // With two entries the keys take 2 and 3, the values 4 and 5 and the class 6. With none, the
    // class follows the dictionary directly at 2.
    const uint64_t firstKey = kRootUid + 1;
    const uint64_t firstValue = firstKey + count;
    const uint64_t classUid = firstValue + count;

    // Owns the whole archive once the parts are set into it, so the return paths below need no
    // cleanup of their own.
    PlistNode root(plist_new_dict());
    plist_dict_set_item(root.get(), "$version", plist_new_uint(kArchiveVersion));
    plist_dict_set_item(root.get(), "$archiver", plist_new_string(kArchiverName));
    plist_t top = plist_new_dict();
    plist_dict_set_item(top, "root", plist_new_uid(kRootUid));
    plist_dict_set_item(root.get(), "$top", top);

    plist_t keyRefs = plist_new_array();
    plist_t valueRefs = plist_new_array();
    for (uint64_t i = 0; i < count; ++i) {
        // The references are written before the objects they name exist, so the appends to the
        // object table must keep to the indices computed above.
        plist_array_append_item(keyRefs, plist_new_uid(firstKey + i));
        plist_array_append_item(valueRefs, plist_new_uid(firstValue + i));
    }
    plist_t dictionaryObject = plist_new_dict();
    plist_dict_set_item(dictionaryObject, "NS.keys", keyRefs);
    plist_dict_set_item(dictionaryObject, "NS.objects", valueRefs);
    plist_dict_set_item(dictionaryObject, "$class", plist_new_uid(classUid));

    plist_t objects = plist_new_array();
    plist_array_append_item(objects, plist_new_string("$null"));
    plist_array_append_item(objects, dictionaryObject);
    // Both loops walk the same unchanged dictionary and so in the same order, which puts the value
    // of key i exactly count places after it.
    for (const auto& entry : dictionary) plist_array_append_item(objects, newText(entry.first));
    for (const auto& entry : dictionary) {
        const Value& value = entry.second;
        plist_array_append_item(objects, value.text() ? newText(*value.text()) : newData(*value.bytes()));
    }
    plist_array_append_item(objects, newClassDescription());
    plist_dict_set_item(root.get(), "$objects", objects);

    char* buffer = nullptr;
    uint32_t length = 0;
    plist_to_bin(root.get(), &buffer, &length);
    std::unique_ptr<char, BinaryFree> owned(buffer);
    // A failed conversion shows as a null buffer or no length, so the call's own result is not
    // needed.
    if (!buffer || length == 0) return std::nullopt;
    return Value::Bytes(buffer, buffer + length);
}

std::optional<Value::Dict> KeyedArchiver::unarchiveObjectWithData(const Value::Bytes& data) {
    // libplist takes a 32-bit length, so larger data is refused before the cast could cut it.
    if (data.empty() || data.size() > std::numeric_limits<uint32_t>::max()) return std::nullopt;
    const char* raw = reinterpret_cast<const char*>(data.data());
    const auto size = static_cast<uint32_t>(data.size());
    // Turns away a property list in XML form, which this reader does not accept.
    if (!plist_is_binary(raw, size)) return std::nullopt;
    plist_t parsed = nullptr;
    plist_from_bin(raw, size, &parsed);
    // Takes ownership at once, so each early return below frees the tree. parsed and the nodes
    // fetched from it are only borrowed.
    PlistNode root(parsed);
    if (!isType(parsed, PLIST_DICT)) return std::nullopt;

    // A missing or non-text entry gives an empty optional, which is unequal to the name and so
    // fails the test as well.
    if (textOf(plist_dict_get_item(parsed, "$archiver")) != kArchiverName) return std::nullopt;
    plist_t version = plist_dict_get_item(parsed, "$version");
    if (!isType(version, PLIST_UINT) || plist_uint_val_compare(version, kArchiveVersion) != 0) return std::nullopt;
    plist_t objects = plist_dict_get_item(parsed, "$objects");
    plist_t top = plist_dict_get_item(parsed, "$top");
    if (!isType(objects, PLIST_ARRAY) || !isType(top, PLIST_DICT)) return std::nullopt;
    ObjectTable table(objects);

    plist_t dictionaryObject = table.resolve(plist_dict_get_item(top, "root"));
    if (!isType(dictionaryObject, PLIST_DICT)) return std::nullopt;
    plist_t description = table.resolve(plist_dict_get_item(dictionaryObject, "$class"));
    if (!isType(description, PLIST_DICT)) return std::nullopt;
    auto className = textOf(plist_dict_get_item(description, "$classname"));
    // The mutable class is accepted too, though the writer names only NSDictionary; both are read
    // in the same way.
    if (className != "NSDictionary" && className != "NSMutableDictionary") return std::nullopt;

    plist_t keyRefs = plist_dict_get_item(dictionaryObject, "NS.keys");
    plist_t valueRefs = plist_dict_get_item(dictionaryObject, "NS.objects");
    if (!isType(keyRefs, PLIST_ARRAY) || !isType(valueRefs, PLIST_ARRAY)) return std::nullopt;
    const uint32_t count = plist_array_get_size(keyRefs);
    // Keys and values are paired by position, so lists of different length cannot be matched up.
    if (plist_array_get_size(valueRefs) != count) return std::nullopt;

    DictBuilder::Block<Value::Dict::value_type> members;
    members.reserve(count);
    for (uint32_t i = 0; i < count; ++i) {
        auto key = textOf(table.resolve(plist_array_get_item(keyRefs, i)));
        auto value = valueOf(table.resolve(plist_array_get_item(valueRefs, i)));
        // One unreadable pair rejects the archive, so a caller does not get a dictionary with
        // entries silently left out.
        if (!key || !value) return std::nullopt;
        members.emplace_back(std::move(*key), std::move(*value));
    }
    return DictBuilder::build(std::move(members));
}

}  // namespace tirel::platform
