#pragma once

// The test helpers of the Tirel SDK, for a game's own tests and tools: a run loop on a virtual
// clock (ManualRunLoop), a platform that keeps everything in memory (MemoryPlatform), a work
// queue that runs its work at once (InlineWorkQueue) and an HTTP client that never reaches a
// network (NullHttpClient). Not part of <tirel/tirel.h>: a game's shipped code has no use for
// them.

#include <tirel/testing/InlineWorkQueue.h>
#include <tirel/testing/ManualRunLoop.h>
#include <tirel/testing/MemoryPlatform.h>
#include <tirel/testing/NullHttpClient.h>
