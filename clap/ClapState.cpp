/*
 * Encodes and checks the plug-in's state bytes, and moves them through a host's streams, which may
 * take or give fewer bytes than asked at each call. Words are put and read one byte at a time,
 * least significant first, so the layout is the same whatever the machine's byte order.
 */
#include "ClapState.h"

#include <cmath>
#include <cstring>

namespace {

constexpr unsigned char kMagic[4] = {'S', 'x', '6', 'B'};

void putWord(unsigned char* at, std::uint32_t word) {
    // The word 1 becomes the bytes 01 00 00 00.
    for (int byte = 0; byte < 4; ++byte) at[byte] = static_cast<unsigned char>(word >> (8 * byte));
}

std::uint32_t wordAt(const unsigned char* at) {
    std::uint32_t word = 0;
    for (int byte = 0; byte < 4; ++byte) word |= static_cast<std::uint32_t>(at[byte]) << (8 * byte);
    return word;
}

}  // namespace

StateBytes encodeState(const float (&values)[kStateBands]) {
    StateBytes bytes{};
    std::memcpy(bytes.data(), kMagic, sizeof kMagic);
    putWord(bytes.data() + 4, kStateVersion);
    for (int band = 0; band < kStateBands; ++band) {
        std::uint32_t bits;
        // The float's bits are copied as a word, not converted, so each value comes back exactly.
        std::memcpy(&bits, &values[band], sizeof bits);
        putWord(bytes.data() + 8 + 4 * band, bits);
    }
    return bytes;
}

std::optional<StateValues> decodeState(const unsigned char* bytes, std::size_t size) {
    // Size, magic and version are all checked before any value is read.
    if (size != kStateBytes || std::memcmp(bytes, kMagic, sizeof kMagic) != 0 || wordAt(bytes + 4) != kStateVersion)
        return std::nullopt;
    StateValues values;
    for (int band = 0; band < kStateBands; ++band) {
        const std::uint32_t bits = wordAt(bytes + 8 + 4 * band);
        std::memcpy(&values[band], &bits, sizeof bits);
        // The negated test also refuses NaN, whose comparisons are all false.
        if (!(values[band] >= 0.0f && values[band] <= 1.0f)) return std::nullopt;
    }
    return values;
}

bool writeAll(const clap_ostream_t& stream, const unsigned char* bytes, std::size_t size) {
    while (size > 0) {
        const std::int64_t written = stream.write(&stream, bytes, size);
        // A write of nothing counts as failure, which ends the loop when the stream makes no
        // progress; so does a claim of more bytes than were offered.
        if (written <= 0 || static_cast<std::uint64_t>(written) > size) return false;
        bytes += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

std::optional<std::size_t> readUpTo(const clap_istream_t& stream, unsigned char* bytes, std::size_t capacity) {
    std::size_t got = 0;
    while (got < capacity) {
        const std::int64_t read = stream.read(&stream, bytes + got, capacity - got);
        // Zero means the stream has ended, so a short state shows as a count below kStateBytes.
        if (read == 0) break;
        if (read < 0 || static_cast<std::uint64_t>(read) > capacity - got) return std::nullopt;
        got += static_cast<std::size_t>(read);
    }
    return got;
}
