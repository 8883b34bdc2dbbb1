// The six band parameters as a CLAP host shows them. Their ids are the module's parameter
// indices, stable for ever since hosts key automation and saved values on them; each keeps the
// module's name and neutral value over 0..1. Their texts are gains: the whole chain's gain in dB at
// the band's frequency, at the host's rate, with the band at the value in question and the others
// where they are, as the LV2 form's readouts give it. Only the host's main thread asks for these.
#pragma once

#include "ClapAbi.h"
#include "eq/DesignedResponse.h"
#include "eq/SixBandEqualiser.h"

#include <cstdint>

class ClapParameters {
public:
    static constexpr std::uint32_t kCount = SixBandEqualiser::kParamCount;
    using Settings = float[kCount];

    // Names and designed stages from an equaliser made for the purpose.
    ClapParameters() : ClapParameters(SixBandEqualiser(nullptr)) {}

    // Before the first activation the texts are taken at the design rate, where the bands are
    // where their names say.
    void setRate(double rate) { readout_.design(design_, rate); }

    bool describe(std::uint32_t index, clap_param_info_t& info) const;

    // "+6.00 dB", "-3.25 dB", "0.00 dB".
    bool valueToText(clap_id id, double value, const Settings& settings, char* text, std::uint32_t capacity) const;

    // A gain ("+6 dB", "-3dB") gives the value that meets it on the band's rising side, or comes
    // nearest where it is out of reach; a plain number within 0..1 is the value itself. A number
    // beyond 0..1 is refused rather than guessed at: "6" typed into a field showing dB meant 6 dB.
    bool textToValue(clap_id id, const char* text, const Settings& settings, double& value) const;

private:
    explicit ClapParameters(SixBandEqualiser&& equaliser);

    char names_[kCount][CLAP_NAME_SIZE];
    DesignedResponse design_;
    BandGainReadout readout_;
};
