// A gain as every face of the equaliser shows one: "+6.00 dB", "-3.25 dB", and "0.00 dB" for
// whatever rounds to nothing, never "-0.00 dB". Two decimals: a hundredth of a decibel is below
// what anyone hears, and what a text field gives back is met that closely.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdio>

inline void formatDecibels(double db, char* text, std::size_t capacity) {
    if (std::abs(db) < 0.005) db = 0.0;
    std::snprintf(text, capacity, db == 0.0 ? "%.2f dB" : "%+.2f dB", db);
}
