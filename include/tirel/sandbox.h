#pragma once

// The SDK's peers on this machine, for trying a game out without the real services and for
// its tests: the operator's SDK server and CDN with its hosted pages, the payment gateway and
// the wallet app (Sandbox starts all three at once), and the player of the hosted pages for a
// web view that runs no script. Library tirel::sandbox (pkg-config: tirel-sandbox); a game
// includes it beside <tirel/tirel.h>.

#include <tirel/sandbox/HostedPagePlayer.h>
#include <tirel/sandbox/OperatorServer.h>
#include <tirel/sandbox/PaymentGateway.h>
#include <tirel/sandbox/Sandbox.h>
#include <tirel/sandbox/SandboxHttpServer.h>
#include <tirel/sandbox/SignedListVerifier.h>
#include <tirel/sandbox/WalletApp.h>
