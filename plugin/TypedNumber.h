// A number as people type one into a field or onto a command line, perhaps with a unit after it:
// "0.8", "+6dB", "-3 dB", "50 %", "2.5e1ms". One reading for every face of the equaliser, so that
// what the command line takes, a plug-in's text field takes too.
#pragma once

#include <string_view>

struct TypedNumber {
    enum class Reading {
        number,     // a finite number, with or without a unit
        notFinite,  // "inf", "-infinity", "nan", "nan dB": a number, but none that can be met
        malformed,  // anything else: no number, a number out of double's range, text after the unit
    };
    Reading reading = Reading::malformed;
    double value = 0.0;
    std::string_view unit;  // as written, letters and '%' only; empty for none

    bool isDecibels() const;  // "dB", in any case
};

// Spaces around the whole and between the number and its unit are allowed, and a leading '+', as
// gains are written. The unit views the text passed in.
TypedNumber readTypedNumber(std::string_view text);
