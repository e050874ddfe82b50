#pragma once

// The entry of every fuzz target, for the corpus replay test; each takes one input and
// returns 0 (a broken property aborts).

#include <cstddef>
#include <cstdint>

int FuzzKypServer(uint8_t const* data, size_t size);
int FuzzPlumoxServer(uint8_t const* data, size_t size);
int FuzzDescriptionLoader(uint8_t const* data, size_t size);
int FuzzTriggersLoader(uint8_t const* data, size_t size);
int FuzzSessionInformation(uint8_t const* data, size_t size);
int FuzzGatewayMessages(uint8_t const* data, size_t size);
int FuzzSessionArchive(uint8_t const* data, size_t size);
int FuzzUpdaterVersion(uint8_t const* data, size_t size);
int FuzzTarnivoxPackage(uint8_t const* data, size_t size);
int FuzzDaxMetadata(uint8_t const* data, size_t size);
int FuzzDaxFramesList(uint8_t const* data, size_t size);
int FuzzVideoSignalFile(uint8_t const* data, size_t size);
int FuzzCvtTiming(uint8_t const* data, size_t size);
