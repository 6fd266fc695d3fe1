/*
 * Holds the table of flows that a run works through: a row joins the texts shown to people with
 * the static function that carries the flow out. The table is built once, on first use, and handed
 * out by reference, so pointers into it stay valid between calls. Row order carries meaning: the
 * first row doubles as the set-up login for other flows, and the two automatic logins follow one
 * another.
 */
#include "FlowCatalog.h"

#include "AccountFlows.h"
#include "AuthorisationFlows.h"
#include "PaymentFlows.h"

namespace tirel::demo {

const std::vector<Flow>& FlowCatalog::all() {
    // A row fills Flow by position: name, label, title, expectation, needsLogin, run. A field
    // added in the middle of Flow shifts the values here. The two automatic logins share one
    // function, since the second run tests the login key that the first one saved.
    static const std::vector<Flow> flows = {
        {"login", "Log in", "first login through the login page",
         "the login page opens, the player logs in, TirelLogin, the session saved", false, &AccountFlows::login},
        {"auto-login", "Auto login", "automatic re-login of the saved account",
         "no page; one request to the SDK server; TirelLogin", true, &AccountFlows::autoLogin},
        {"auto-login-again", "Auto login again", "a second automatic re-login in a row",
         "the login key the first one saved is sent whole; no page; TirelLogin", true, &AccountFlows::autoLogin},
        {"center", "User centre", "user centre", "the centre page opens and closes with TirelCenter \"closed\"", true,
         &AccountFlows::center},
        {"pay-wallet", "Pay: wallet", "pay through the wallet app",
         "hand-off with the screenshot item, the reply URL, the result in the page, TirelPay", true,
         &PaymentFlows::payWallet},
        {"pay-fendix", "Pay: Fendix", "pay through the Fendix app",
         "the gateway routes to the Fendix app, hand-off, reply, the result in the page, TirelPay", true,
         &PaymentFlows::payFendix},
        {"pay-web", "Pay: web cashier", "pay in the web cashier",
         "the gateway routes to the cashier, progress and toolbar, sdklite://h5quit, the result in the page, TirelPay",
         true, &PaymentFlows::payWeb},
        {"download", "Wallet download", "the wallet download offer",
         "an alert offering the download, \"需要下载钱包\" in the page, OK opens the download address", true,
         &PaymentFlows::downloadOffer},
        {"gateway-error", "Gateway error", "a gateway failure", "status 500 from the gateway ends the payment with its error", true,
         &PaymentFlows::gatewayFailure},
        {"auth-portal", "Auth: portal", "authorisation v1 through the wallet's portal",
         "the authorisation entry opened, the wallet's reply pairs delivered", false, &AuthorisationFlows::portal},
        {"auth-web", "Auth: web", "authorisation v1 through the web",
         "the gateway routes to the service's page in the web cashier, the redirect address's pairs delivered", false,
         &AuthorisationFlows::web},
        {"auth-v2", "Auth v2", "authorisation v2", "hand-off to the wallet app, its reply decoded for the callback", false,
         &AuthorisationFlows::version2},
        {"event-log", "Event report", "an event report", "one POST to the SDK server's event log with the event and the session",
         true, &AccountFlows::eventLog},
    };
    return flows;
}

// Compares names exactly, case included. The pointer refers to the static table, so the caller
// must not delete it.
const Flow* FlowCatalog::find(const std::string& name) {
    for (const auto& flow : all())
        if (flow.name == name) return &flow;
    return nullptr;
}

// Relies on "login" being the first row; a flow put before it would become the set-up of the
// others.
const Flow& FlowCatalog::login() { return all().front(); }

}  // namespace tirel::demo
