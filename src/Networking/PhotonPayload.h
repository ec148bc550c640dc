#pragma once

#include "photon/PhotonHashtable.h"

#include <cstdint>
#include <optional>
#include <span>

class NetworkBuffer;

// The values the Photon client puts in and takes from its events' hashtables. Reading gives none for
// a key that is missing or holds a value of another type, since the hashtables come from the peer.

void putDoubleValue(ExitGames::Common::Hashtable& table, uint8_t key, double value);
void putIntValue(ExitGames::Common::Hashtable& table, uint8_t key, int32_t value);
// The buffer's bytes as they stand, header and payload.
void putBufferValue(ExitGames::Common::Hashtable& table, uint8_t key, const NetworkBuffer& buffer);
std::optional<double> getDoubleValue(const ExitGames::Common::Hashtable& table, uint8_t key);
std::optional<int32_t> getIntValue(const ExitGames::Common::Hashtable& table, uint8_t key);
// The byte array value's bytes, for a buffer over them (valid while its table is unchanged); none when
// value is null or not a byte array.
std::optional<std::span<const uint8_t>> byteArrayValue(const ExitGames::Common::Object* value);
