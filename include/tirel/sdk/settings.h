#pragma once

#include <string>

#include <tirel/export.h>

namespace tirel {

// The build settings of the SDK with their shipped values. The host may replace any of them
// at start-up, before the first call into the SDK (Settings::shared() is created once and never
// destroyed). Run-loop thread only after start-up.
struct TIREL_EXPORT Settings {
    // Operator: the default SDK server is "http://sdk." + domain, the CDN "http://cdn." + domain.
    std::string operatorDomain = "tirelgames.example";
    // Time-out of the synchronous automatic-login request, seconds (the platform's default).
    double autoLoginTimeout = 60.0;
    // Time-out of an event report, seconds.
    double eventLogTimeout = 10.0;
    // The Wi-Fi interface whose hardware address the device descriptor may carry; empty means
    // the first wireless interface the kernel lists.
    std::string wifiInterface;

    // Payment gateway: "http://" + gatewayHost + "/gateway.do".
    std::string gatewayHost = "mobilegw.zobrel.example";
    // The payment service's mobile site; its quit address is "http://" + host + "/?action=h5quit".
    std::string mobileSiteHost = "m.zobrel.example";
    // The app-store page of the wallet app.
    std::string walletStorePage = "https://apps.example/app/zobrel-wallet/id333206289";
    // The app-store page of the Fendix app.
    std::string fendixStorePage = "https://apps.example/app/fendix/id535715926";
    // The default download address of the wallet app.
    std::string defaultDownloadUrl = "https://apps.example/app/zobrel-wallet/id333206289";
    // The payment SDK's application key (also the gateway requests' "app_key").
    std::string paymentAppKey = "5738291946317350";
    // Built-in gateway public key: Base64 DER SubjectPublicKeyInfo, RSA 1024. The gateway hands
    // out its own key through the protocol's public-key update.
    std::string gatewayPublicKey =
        "MIGfMA0GCSqGSIb3DQEBAQUAA4GNADCBiQKBgQDc+UUOK6AFyqDEaE0MxuvZiECUrXYqGPtWTDfUFzAxuXmtJowCUCyGmLO0wsx0wtqD2MG"
        "4LUAvAXFNW5WHIDMLInbf1SABKxDcQI/T3FWYjdRWXu+zljkYctshX/ZeQP3b+Rv7A6juNYQJxD8VGXO56wpQx7a5p2XBDOKN2eB2EwIDAQAB";
    // Host whose route tells the network type of the user agent.
    std::string probeHost = "www.example.com";
    // Time-out of the probe host's name lookup, seconds.
    double probeTimeout = 2.0;

    // The addresses made of the hosts above.
    std::string defaultServerUrl() const { return "http://sdk." + operatorDomain; }
    std::string defaultCdnUrl() const { return "http://cdn." + operatorDomain; }
    std::string defaultGatewayUrl() const { return "http://" + gatewayHost + "/gateway.do"; }
    std::string serviceQuitUrl() const { return "http://" + mobileSiteHost + "/?action=h5quit"; }

    // The settings of the process, created once, never destroyed.
    static Settings& shared();
};

}  // namespace tirel
