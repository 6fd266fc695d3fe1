#pragma once

#include <optional>

#include <tirel/export.h>
#include <tirel/platform/foundation/Value.h>

namespace tirel::platform {

// The platform's keyed archiver for a dictionary of texts and bytes, as a binary property list
// in the keyed-archiver layout: "$version" 100000, "$archiver" "NSKeyedArchiver", "$top"
// {"root": UID 1} and "$objects" ["$null", the dictionary object (its "NS.keys" and
// "NS.objects" lists of references and its "$class" reference), the keys, the values, the
// class description of "NSDictionary"]. Stateless; any thread.
class TIREL_EXPORT KeyedArchiver {
public:
    // The archive of `dictionary`. Nothing when a value is neither text nor bytes, or when a
    // key or text is not valid UTF-8 or holds a NUL character (a property list could not keep it).
    static std::optional<Value::Bytes> archivedDataWithRootObject(const Value::Dict& dictionary);
    // The dictionary of an archive in that layout (also of class "NSMutableDictionary"), texts
    // as texts and data as bytes. Nothing for anything else: not a binary property list,
    // another layout or version, a dangling or null reference, a key that is not text, or a
    // value that is neither text nor data.
    static std::optional<Value::Dict> unarchiveObjectWithData(const Value::Bytes& data);
};

}  // namespace tirel::platform
