/*
 * Builds the band names and the designed response once from a spare equaliser, then answers the
 * host's parameter questions. Descriptions run over 0..1, and the texts read or set a band through
 * the chain's gain in dB at the band's frequency. setRate redesigns the readout, so the texts
 * follow the rate last set.
 */
#include "ClapParameters.h"

#include "eq/HostedEqualiser.h"
#include "plugin/DecibelText.h"
#include "plugin/TypedNumber.h"

#include <algorithm>
#include <cstring>

// design_ is set from the equaliser in the initialiser list, before setRate in the body uses it.
ClapParameters::ClapParameters(SixBandEqualiser&& equaliser) : design_(equaliser) {
    setRate(kDesignRate);
    for (std::int32_t band = 0; band < static_cast<std::int32_t>(kCount); ++band) {
        char name[CLAP_NAME_SIZE] = {};
        equaliser.getParamName(band, name);
        // The module pads its names for hosts of its own interface; these hosts trim nothing.
        std::size_t length = std::strlen(name);
        while (length > 0 && name[length - 1] == ' ') --length;
        // Only trailing spaces go: a name of eight characters, the last three spaces, copies five
        // bytes and then a terminator.
        std::memcpy(names_[band], name, length);
        names_[band][length] = '\0';
    }
}

bool ClapParameters::describe(std::uint32_t index, clap_param_info_t& info) const {
    if (index >= kCount) return false;
    info = {};
    info.id = index;
    info.flags = CLAP_PARAM_IS_AUTOMATABLE;
    info.cookie = nullptr;
    std::memcpy(info.name, names_[index], sizeof info.name);
    info.min_value = 0.0;
    info.max_value = 1.0;
    info.default_value = SixBandEqualiser::defaultParam(static_cast<std::int32_t>(index));
    return true;
}

bool ClapParameters::valueToText(clap_id id, double value, const Settings& settings, char* text,
                                 std::uint32_t capacity) const {
    if (id >= kCount || text == nullptr || capacity == 0) return false;
    Settings at;
    std::copy_n(settings, kCount, at);
    // Only the band asked about takes the new value; the others stay as the host has them.
    at[id] = HostedEqualiser::withinRange(static_cast<int>(id), value);
    formatDecibels(readout_.gainDb(static_cast<int>(id), at), text, capacity);
    return true;
}

bool ClapParameters::textToValue(clap_id id, const char* text, const Settings& settings, double& value) const {
    if (id >= kCount || text == nullptr) return false;
    const TypedNumber typed = readTypedNumber(text);
    if (typed.reading != TypedNumber::Reading::number) return false;
    if (typed.isDecibels()) {
        value = readout_.valueFor(static_cast<int>(id), typed.value, settings);
        return true;
    }
    // Any unit other than dB is refused here, as is a plain number outside 0..1.
    if (!typed.unit.empty() || typed.value < 0.0 || typed.value > 1.0) return false;
    value = typed.value;
    return true;
}
