#include <tirel/sandbox/OperatorPages.h>

#include <tirel/platform/foundation/Percent.h>

namespace tirel::sandbox {

namespace {

// What the pay page shows for a payment that failed with the client's error text (which
// starts with the error's domain): a sentence for a person.
constexpr std::string_view kFailurePrefix = "Error Domain=";
// Pasted as it stands between single quotes in the shared script, like kFailurePrefix. An
// apostrophe, a backslash or a line break in either text would end or alter that literal, and
// every page would lose its Tirel object.
constexpr std::string_view kFailureSentence =
    "The payment did not go through: the payment service could not be reached. Please try again later.";

// The pay page's script contract: the SDK sets the message, then the fragment that shows the
// page's result view.
constexpr std::string_view kScriptHead = "(function(){Core.Data.success_msg='";
// The pay page's hashchange handler compares the whole fragment with this one, so both texts
// change together. The message has to be set before the fragment, because the handler reads
// success_msg when the fragment changes.
constexpr std::string_view kScriptTail = "';window.location.hash='#pay_result&force';})()";

// Shared by every page: the look, the signed list from the fragment, its verification, and
// the refusal view.
constexpr std::string_view kHead = R"HTML(<!DOCTYPE html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width,user-scalable=0">
<title>)HTML";

// Closes the title element that kHead leaves open, so the title goes between the two pieces
// without HTML escaping. The [hidden] rule outranks the element rules that set display, so a
// hidden button or input really disappears.
constexpr std::string_view kStyle = R"HTML(</title>
<style>
body{margin:0;padding:12px 16px;font-family:sans-serif;font-size:15px;background:#f6f6f6;color:#222;text-align:center}
h1{font-size:19px;margin:0 0 10px}
p{margin:8px 0}
input{display:block;box-sizing:border-box;width:80%;margin:6px auto;padding:7px 8px;font-size:15px}
input[type=checkbox]{display:inline-block;width:auto;margin:0 6px 0 0;padding:0;vertical-align:middle}
label{display:block;margin:6px 0}
button{display:block;width:80%;margin:8px auto;padding:8px;font-size:15px;border:1px solid #ccc;background:#fff}
button.primary{background:#2a7de1;color:#fff;border-color:#2a7de1}
.note{color:#a33;min-height:1.2em;margin:4px 0}
[hidden]{display:none}
</style>
</head>
<body>
<div id="refused" hidden>
<h1>This page cannot be shown</h1>
<p class="note">The page was opened with a parameter list whose signature does not verify.</p>
<button type="button" onclick="Tirel.go('sdk://error?msg=invalid_signature')">Back to the game</button>
</div>
)HTML";

// The script every page shares, in three pieces around the failure's prefix and sentence.
constexpr std::string_view kCommonScriptHead = R"HTML(<script>
var Tirel = (function () {
  var list = window.location.hash.substring(1);
  function entry(name) {
    var parts = list.split('&');
    for (var i = 0; i < parts.length; i++) {
      if (parts[i].indexOf(name + '=') === 0) {
        var value = parts[i].substring(name.length + 1);
        try { return decodeURIComponent(value); } catch (e) { return value; }
      }
    }
    return '';
  }
  function go(address) { window.location.href = address; }
  // A person reads a sentence, not a failure's technical description: that goes to the
  // console, and back to the game unchanged.
  function shown(message) {
    if (message.indexOf(')HTML";
// The comparison with 0 makes this a prefix test: "Error Domain=X Code=1" is logged and replaced
// by the sentence, while a message that has the prefix further in is returned as it is.
constexpr std::string_view kCommonScriptMiddle = R"HTML(') !== 0) return message;
    console.log('payment failed: ' + message);
    return ')HTML";
// verify() refuses a list without "&sign=" before any request is sent, and treats a failed fetch
// like a refusal. The list was read once when the script loaded, so it survives the later change
// of the fragment to "#pay_result&force" on the pay page.
constexpr std::string_view kCommonScriptTail = R"HTML(';
  }
  function refuse() { document.getElementById('refused').hidden = false; }
  function verify(onValid) {
    if (list.indexOf('&sign=') < 0) { refuse(); return; }
    fetch('/sdk/verify?' + list).then(function (reply) {
      if (reply.ok) onValid(); else refuse();
    }, refuse);
  }
  return {list: list, entry: entry, go: go, verify: verify, shown: shown};
})();
</script>
)HTML";

constexpr std::string_view kTail = R"HTML(</body>
</html>
)HTML";

// Submitting sends the signed list as the query and the credentials as JSON, so the server can
// check the list again before it looks at the password. preventDefault() keeps the browser from
// submitting the form itself and leaving the page. A reply that is not JSON rejects in
// reply.json() and ends in the same "Network error" branch as a failed fetch. The success address
// keeps the parameter order of loginCommand().
constexpr std::string_view kLoginBody = R"HTML(<form id="main" hidden>
<h1>Tirel account</h1>
<input id="username" autocomplete="username" placeholder="User name">
<input id="password" type="password" autocomplete="current-password" placeholder="Password">
<label><input id="keep" type="checkbox"> Keep me logged in</label>
<button type="submit" class="primary">Log in</button>
<p id="message" class="note"></p>
<button type="button" onclick="Tirel.go('sdk://exit')">Back to the game</button>
</form>
<script>
Tirel.verify(function () {
  var form = document.getElementById('main');
  var message = document.getElementById('message');
  document.getElementById('username').value = Tirel.entry('username');
  document.getElementById('password').value = Tirel.entry('password');
  form.hidden = false;
  // The player's choice is stored in the game at once, so that the next start logs in by itself.
  document.getElementById('keep').addEventListener('change', function (event) {
    Tirel.go('sdk://set?auto_login=' + (event.target.checked ? '1' : '0'));
  });
  form.addEventListener('submit', function (event) {
    event.preventDefault();
    message.textContent = '';
    var body = JSON.stringify({
      username: document.getElementById('username').value,
      password: document.getElementById('password').value
    });
    fetch('/sdk/login/form?' + Tirel.list, {method: 'POST', headers: {'Content-Type': 'application/json'}, body: body})
      .then(function (reply) {
        return reply.json().then(function (json) { return {ok: reply.ok, json: json}; });
      })
      .then(function (answer) {
        if (!answer.ok) { message.textContent = answer.json.error || 'Login failed'; return; }
        var e = encodeURIComponent, j = answer.json;
        Tirel.go('sdk://login?open_id=' + e(j.open_id) + '&token=' + e(j.token) +
                 '&timestamp=' + e(j.timestamp) + '&login_key=' + e(j.login_key));
      }, function () { message.textContent = 'Network error, please try again'; });
  });
});
</script>
)HTML";

// The account id comes from the address, so it is set through textContent, which shows markup as
// plain characters. The Close button's address equals centerCommand("closed").
constexpr std::string_view kCenterBody = R"HTML(<div id="main" hidden>
<h1>User center</h1>
<p>Account <b id="account"></b></p>
<button type="button" class="primary" onclick="Tirel.go('sdk://center?msg=closed')">Close</button>
</div>
<script>
Tirel.verify(function () {
  document.getElementById('account').textContent = Tirel.entry('open_id');
  document.getElementById('main').hidden = false;
});
</script>
)HTML";

// Share contacts no service: it reports "shared" to the game at once, as shareCommand("shared")
// would. Cancel leaves through the exit address and carries no message.
constexpr std::string_view kShareBody = R"HTML(<div id="main" hidden>
<h1>Share</h1>
<p>Tell your friends about the game.</p>
<button type="button" class="primary" onclick="Tirel.go('sdk://share?msg=shared')">Share</button>
<button type="button" onclick="Tirel.go('sdk://exit')">Cancel</button>
</div>
<script>
Tirel.verify(function () { document.getElementById('main').hidden = false; });
</script>
)HTML";

// The SDK runs a script that sets Core.Data.success_msg and then the fragment
// "#pay_result&force"; the page answers by showing its result view.
constexpr std::string_view kPayBody = R"HTML(<div id="main" hidden>
<h1>Purchase</h1>
<p>Role <b id="role"></b> on server <b id="server"></b></p>
<p>Amount <b id="amount"></b></p>
<button type="button" class="primary" id="service">Pay with Zobrel</button>
<button type="button" id="store">Store purchase</button>
<p id="message" class="note"></p>
<button type="button" onclick="Tirel.go('sdk://exit')">Back to the game</button>
</div>
<div id="result" hidden>
<h1>Payment result</h1>
<p id="result-message"></p>
<button type="button" class="primary" id="done">Back to the game</button>
</div>
<script>
window.Core = {Data: {success_msg: ''}};
Tirel.verify(function () {
  var amount = Tirel.entry('amout') || '6';
  document.getElementById('role').textContent = Tirel.entry('role_name');
  document.getElementById('server').textContent = Tirel.entry('server_id');
  document.getElementById('amount').textContent = amount;
  document.getElementById('main').hidden = false;
  document.getElementById('store').addEventListener('click', function () {
    Tirel.go('sdk://applePay?amount=' + encodeURIComponent(amount));
  });
  document.getElementById('service').addEventListener('click', function () {
    fetch('/sdk/pay/order?' + Tirel.list)
      .then(function (reply) { return reply.json(); })
      .then(function (json) {
        if (!json.order) { document.getElementById('message').textContent = json.error || 'No order'; return; }
        Tirel.go('sdk://zobrel?' + encodeURIComponent(json.order) + '?');
      }, function () { document.getElementById('message').textContent = 'Network error, please try again'; });
  });
});
window.addEventListener('hashchange', function () {
  if (window.location.hash !== '#pay_result&force') return;
  var text = String(Core.Data.success_msg);
  document.getElementById('main').hidden = true;
  document.getElementById('result-message').textContent = Tirel.shown(text);
  document.getElementById('result').hidden = false;
  document.getElementById('done').onclick = function () { Tirel.go('sdk://pay?msg=' + encodeURIComponent(text)); };
});
</script>
)HTML";

// The pieces are cut in the middle of elements and script literals, so they fit together in this
// order only. The common script has to precede the body, because the body's own script calls
// Tirel.verify() as soon as it runs. Title and body are inserted unescaped; the callers pass
// constants.
std::string assemble(std::string_view title, std::string_view body) {
    std::string html;
    html.append(kHead).append(title).append(kStyle);
    html.append(kCommonScriptHead).append(kFailurePrefix).append(kCommonScriptMiddle).append(kFailureSentence);
    html.append(kCommonScriptTail).append(body).append(kTail);
    return html;
}

}  // namespace

// Matches the bare file name exactly, with case, and reads nothing from disk. An unknown name
// gives nullopt, which the server turns into a 404. A new page needs its own line here.
std::optional<std::string> OperatorPages::page(std::string_view fileName) {
    if (fileName == "login.html") return assemble("Log in", kLoginBody);
    if (fileName == "center.html") return assemble("User center", kCenterBody);
    if (fileName == "pay.html") return assemble("Purchase", kPayBody);
    if (fileName == "share.html") return assemble("Share", kShareBody);
    return std::nullopt;
}

// Texts are escaped one by one, so a separator inside a value cannot start a new parameter: the
// open id "a&b" becomes open_id=a%26b. The timestamp is a plain number and needs no escaping.
std::string OperatorPages::loginCommand(const std::string& openId, const std::string& token, int64_t timestamp,
                                        const std::string& loginKey) {
    return "sdk://login?open_id=" + encodeUriComponent(openId) + "&token=" + encodeUriComponent(token) +
           "&timestamp=" + std::to_string(timestamp) + "&login_key=" + encodeUriComponent(loginKey);
}

std::string OperatorPages::centerCommand(const std::string& message) {
    return "sdk://center?msg=" + encodeUriComponent(message);
}

std::string OperatorPages::shareCommand(const std::string& message) {
    return "sdk://share?msg=" + encodeUriComponent(message);
}

// Undoes the script the SDK runs on the pay page: checks the fixed head and tail, then resolves
// the escapes of the string literal between them, as a browser would on running it. Any other
// script gives nullopt, while an empty literal gives an empty message, so callers can tell the two
// apart.
std::optional<std::string> OperatorPages::resultMessage(const std::string& script) {
    const std::string_view text(script);
    if (!text.starts_with(kScriptHead) || !text.ends_with(kScriptTail)) return std::nullopt;
    const std::string_view body = text.substr(kScriptHead.size(), text.size() - kScriptHead.size() - kScriptTail.size());
    std::string message;
    for (size_t i = 0; i < body.size(); ++i) {
        // A backslash in last place has nothing to escape and is kept as an ordinary character;
        // this test also keeps the read of the next character inside the body.
        if (body[i] != '\\' || i + 1 == body.size()) {
            message.push_back(body[i]);
            continue;
        }
        // Takes the escaped character together with its backslash, so it is not examined again.
        // The four characters \\nb therefore give a backslash, "n" and "b", not a line break.
        const char escaped = body[++i];
        if (escaped == 'n') {
            message.push_back('\n');
        } else if (escaped == 'r') {
            message.push_back('\r');
        } else if (escaped == 'u' && body.substr(i + 1, 4) == "2028") {
            // These are the UTF-8 bytes of U+2028, the line separator. Older JavaScript does not
            // allow it or U+2029 raw in a string literal, which is why they arrive as escapes.
            message += "\xE2\x80\xA8";
            // Steps onto the last of the four digits; the loop's own increment then moves past it.
            i += 4;
        } else if (escaped == 'u' && body.substr(i + 1, 4) == "2029") {
            message += "\xE2\x80\xA9";
            i += 4;
        } else {
            message.push_back(escaped);
        }
    }
    return message;
}

// The same prefix test as the page's shown(). The result is for display only: the page's button
// sends the original message back, so payCommand() should get that one, not this sentence.
std::string OperatorPages::shownResult(const std::string& message) {
    return message.starts_with(kFailurePrefix) ? std::string(kFailureSentence) : message;
}

std::string OperatorPages::payCommand(const std::string& message) {
    return "sdk://pay?msg=" + encodeUriComponent(message);
}

// The closing "?" belongs to the address, as in the pay page's script. A "?" within the order is
// escaped, so the raw one at the end still marks where the order stops.
std::string OperatorPages::zobrelCommand(const std::string& order) {
    return "sdk://zobrel?" + encodeUriComponent(order) + "?";
}

std::string OperatorPages::storePurchaseCommand(const std::string& amount) {
    return "sdk://applePay?amount=" + encodeUriComponent(amount);
}

std::string OperatorPages::exitCommand() { return "sdk://exit"; }

// The address behind the refusal view's button, for a page whose list did not verify.
std::string OperatorPages::refusedCommand() { return "sdk://error?msg=invalid_signature"; }

// The kept characters have to be those of the browser's function. With another set, an address
// built here would differ from the one a page sends for the same value.
std::string OperatorPages::encodeUriComponent(std::string_view text) {
    return platform::Percent::escapeKeeping(text, "-_.!~*'()");  // what a page script's encodeURIComponent keeps
}

}  // namespace tirel::sandbox
