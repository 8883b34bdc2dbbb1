// What the processing fuzz targets share: output buffers between guard zones, and the range of
// samples within which the chain's output must stay finite.
#pragma once

#include "FuzzHost.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

inline constexpr std::size_t kGuard = 16;
inline constexpr std::uint32_t kGuardBits = 0x7FA5A5A5;  // a NaN no arithmetic produces

inline float guardValue() {
    float value;
    std::memcpy(&value, &kGuardBits, sizeof value);
    return value;
}

// One channel's samples with a guard zone on each side.
class GuardedChannel {
public:
    explicit GuardedChannel(std::int32_t frames)
        : samples_(kGuard + static_cast<std::size_t>(frames) + kGuard, guardValue()), frames_(frames) {}
    float* data() { return samples_.data() + kGuard; }
    float at(std::int32_t i) const { return samples_[kGuard + static_cast<std::size_t>(i)]; }
    void fill(float value) { std::fill_n(data(), frames_, value); }
    bool guardsIntact() const {
        for (std::size_t i = 0; i < kGuard; ++i)
            if (!sameBits(samples_[i], guardValue()) || !sameBits(samples_[samples_.size() - 1 - i], guardValue()))
                return false;
        return true;
    }

private:
    std::vector<float> samples_;
    std::int32_t frames_;
};

// What the chain can take without overflowing: its gain is bounded for band values within
// [-2, 3], and histories that stopped being finite are cleared after their call. Huge finite
// values are not cleared, only left to decay, so after one the bound says nothing for a while.
inline constexpr float kLargestTameSample = 0x1p20f;
inline bool tameSample(float x) { return std::abs(x) <= kLargestTameSample; }  // false for NaN

// Mostly any bits; now and then a sample from the tame range, which arbitrary bits seldom give.
inline float sampleFrom(FuzzedDataProvider& data) {
    return data.ConsumeBool() ? anyFloat(data) : data.ConsumeFloatingPointInRange(-kLargestTameSample, kLargestTameSample);
}
