// What the plug-in saves in a host's project and reads back: the six band values, in a format of
// its own that later releases must go on reading. Little-endian throughout:
//
//   bytes 0..3    "Sx6B", the module's unique id: a state of some other plug-in is told apart
//   bytes 4..7    the format's version, 1 (a later release adds a version, never changes one)
//   bytes 8..31   each band's value in parameter order, the bits of a 32-bit float within 0..1
#pragma once

#include "ClapAbi.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

inline constexpr int kStateBands = 6;
inline constexpr std::uint32_t kStateVersion = 1;
inline constexpr std::size_t kStateBytes = 8 + 4 * kStateBands;

using StateBytes = std::array<unsigned char, kStateBytes>;
using StateValues = std::array<float, kStateBands>;

StateBytes encodeState(const float (&values)[kStateBands]);

// The values of a state this release can read; nothing for anything else: bytes too few or too
// many, another magic or version, or a value no release writes (not a number, or beyond 0..1).
std::optional<StateValues> decodeState(const unsigned char* bytes, std::size_t size);

// A host's streams move what they can at each call: these go on until all is moved, the stream
// ends, or it fails. writeAll says whether every byte went; readUpTo how many came before the end
// or `capacity`, and nothing when the stream failed.
bool writeAll(const clap_ostream_t& stream, const unsigned char* bytes, std::size_t size);
std::optional<std::size_t> readUpTo(const clap_istream_t& stream, unsigned char* bytes, std::size_t capacity);
