/*
 * Implements the stereo effect on the plug-in base class. The constructor designs each stage from
 * its edges, keeping the first stage in double and rounding the rest to float; designing also
 * clears that stage's histories. The band parameters are then set to their defaults. Each process
 * call forms gains from the band parameters once and hands them, with the coefficients and
 * histories, to processChain. The text methods show a band's 0..1 value as a nominal dB figure.
 * Band indices outside 0..5 are ignored, or read as 0.
 */
#include "SixBandEqualiser.h"

#include "ChainGains.h"
#include "ChainProcessor.h"
#include "plugin/CreateEffect.h"

#include <cstring>

namespace {

struct BandText {
    const char* name;
    double displayOffset;  // the parameter value that displays as 0 dB
    double displayScale;   // nominal dB per unit of parameter
    float defaultValue;
};

// The displayed figure is a nominal scale: the gain actually applied at a band's frequency is
// smaller (band 0 at 1.0 shows 25.6 dB and boosts 80 Hz by about 14 dB).
constexpr BandText kBands[SixBandEqualiser::kParamCount] = {
    {"80 Hz  ", 0.2, 32.0, 0.2f},       {"400 Hz  ", 0.25, 33.5, 0.25f},
    {"1 kHz  ", 0.333, 35.0, 0.333f},   {"2.5 kHz  ", 0.333, 35.0, 0.333f},
    {"5 kHz  ", 0.333, 35.0, 0.333f},   {"12 kHz  ", 0.333, 35.0, 0.333f},
};

constexpr char kLabel[] = "   dB ";

// Compared unsigned, so that negative indices are out of range too.
bool isBand(std::int32_t index) {
    // −1 becomes 4294967295, which is not below 6.
    return static_cast<std::uint32_t>(index) < static_cast<std::uint32_t>(SixBandEqualiser::kParamCount);
}

}  // namespace

SixBandEqualiser::SixBandEqualiser(audioMasterCallback audioMaster)
    : EffectBase(audioMaster, 1, kParamCount) {
    for (int stage = 0; stage < kStageCount; ++stage)
        designStage(stage, kStageEdges[stage].wu, kStageEdges[stage].wl);
    for (int band = 0; band < kParamCount; ++band)
        bandParam[band].store(defaultParam(band), std::memory_order_relaxed);
    setInputCount(2);
    setOutputCount(2);
    setUniqueId(kUniqueId);
    setMonoFlag(true);
    setReplacingFlag(true);
    // sizeof includes the terminator, so 8 bytes are copied.
    std::memcpy(programName, "Default", sizeof "Default");
}

SixBandEqualiser::~SixBandEqualiser() = default;

// An index that is not a band reads as 0.
float SixBandEqualiser::defaultParam(std::int32_t index) { return isBand(index) ? kBands[index].defaultValue : 0.0f; }

void SixBandEqualiser::designStage(int stage, double wu, double wl) {
    // designScratch is overwritten by each design, so lastDesign shows the stage designed last.
    const StageCoeffs<double> c = designBandPass(designScratch, wu, wl);
    if (stage == 0) s1Coeffs = c;
    else stageCoeffs[stage - 1] = roundedToFloat(c);
    // Both channels' histories of this stage are cleared, so nothing computed with other
    // coefficients carries into the new ones.
    for (StageState& history : stageState[stage]) history = {};
}

// Points at the members themselves, so the chain updates the histories in place.
ChainState SixBandEqualiser::chainState() { return {&s1Coeffs, stageCoeffs, stageState}; }

void SixBandEqualiser::setParam(std::int32_t index, float value) {
    if (isBand(index)) bandParam[index].store(value, std::memory_order_relaxed);
}

float SixBandEqualiser::getParam(std::int32_t index) {
    return isBand(index) ? bandParam[index].load(std::memory_order_relaxed) : 0.0f;
}

void SixBandEqualiser::processAdd(float** inputs, float** outputs, std::int32_t sampleFrames) {
    // Gains are formed once per block, so a parameter stored mid-block takes effect from the next
    // call.
    processChain(chainState(), chainGainsFor(bandParam), inputs, outputs, sampleFrames, OutputMode::add);
}

void SixBandEqualiser::processReplace(float** inputs, float** outputs, std::int32_t sampleFrames) {
    processChain(chainState(), chainGainsFor(bandParam), inputs, outputs, sampleFrames,
                 OutputMode::replace);
}

// The field holds 31 characters and the terminator; a longer name is cut rather than written past it.
void SixBandEqualiser::setProgramName(char* text) {
    // strnlen stops at 31, so a 40-character name keeps its first 31 characters plus the
    // terminator.
    const std::size_t length = strnlen(text, sizeof programName - 1);
    std::memcpy(programName, text, length);
    programName[length] = '\0';
}

void SixBandEqualiser::getProgramName(char* text) {
    std::memcpy(text, programName, std::strlen(programName) + 1);
}

void SixBandEqualiser::getParamLabel(std::int32_t index, char* text) {
    // sizeof kLabel counts the terminator, so 7 bytes are written.
    if (isBand(index)) std::memcpy(text, kLabel, sizeof kLabel);
}

void SixBandEqualiser::getParamDisplay(std::int32_t index, char* text) {
    if (!isBand(index)) return;
    const BandText& band = kBands[index];
    // Band 0 at 1.0 gives (1.0 − 0.2)·32 = 25.6; band 2 at 0 gives (0 − 0.333)·35 = −11.655; each
    // default gives 0.
    const double nominalDb =
        (static_cast<double>(bandParam[index].load(std::memory_order_relaxed)) - band.displayOffset) *
        band.displayScale;
    floatToText(static_cast<float>(nominalDb), text);
}

void SixBandEqualiser::getParamName(std::int32_t index, char* text) {
    // The name is copied with its trailing spaces and terminator.
    if (isBand(index)) std::memcpy(text, kBands[index].name, std::strlen(kBands[index].name) + 1);
}

// Returns a new instance on the heap, built with the host's callback.
EffectBase* createEffect(audioMasterCallback audioMaster) { return new SixBandEqualiser(audioMaster); }
