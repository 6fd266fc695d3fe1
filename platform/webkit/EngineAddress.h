#pragma once

#include <string>
#include <string_view>

namespace tirel::platform {

// What the engine's URL parser does to an address of a scheme it cannot show ("sdk://…"), and
// the one loss it makes that can be undone with certainty. The parser reads the text after
// "scheme://" up to the first "/", "?" or "#" as a host and port: in
// "sdk://changeServer=http://127.0.0.1:9/x" that is the host "changeServer=http" with an empty
// port, whose ":" the parser drops ("sdk://changeServer=http//127.0.0.1:9/x"). A host that
// ends in "=" and a scheme name, followed at once by "//", can only have come from
// "=scheme://": "scheme//" without the colon is no address. asWritten() puts that colon
// back. The parser's other changes are kept: the scheme in lower case, and percent escapes
// for what an address cannot carry (a space, "<", ">", a double quote, characters outside
// ASCII). Pure functions on texts; any thread.
class EngineAddress {
public:
    // `engineForm` with the dropped colon restored; unchanged when nothing was dropped.
    static std::string asWritten(std::string_view engineForm);
};

}  // namespace tirel::platform
