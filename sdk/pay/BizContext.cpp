/*
 * Builds the JSON text that describes the paying app: the fixed client values and the payment app
 * key, joined by what the platform's bundle tells about the app.
 */
#include <tirel/sdk/pay/BizContext.h>

#include <tirel/platform/foundation/Bundle.h>
#include <tirel/platform/foundation/Json.h>
#include <tirel/platform/Platform.h>
#include <tirel/sdk/settings.h>

namespace tirel {

std::string BizContext::description() const {
    const auto& bundle = platform_.get().bundle();
    platform::Value context = platform::Value::dict({
        {"appkey", Settings::shared().paymentAppKey},
        {"ty", kClientType},
        {"sv", kSdkVersion},
    });
    // A missing bundle entry leaves its key out altogether.
    if (auto name = bundle.infoString("CFBundleDisplayName")) context.set("an", *name);
    if (auto version = bundle.infoString("CFBundleVersion")) context.set("av", *version);
    return platform::Json::write(context);
}

}  // namespace tirel
