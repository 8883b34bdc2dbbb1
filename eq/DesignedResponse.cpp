/*
 * Evaluates the equaliser's designed response in double. stageResponse gives one stage's transfer
 * function at a frequency, and chainMagnitude multiplies the sections 1 + factor·H in chain order
 * and takes the magnitude. DesignedResponse copies the coefficients out of an equaliser so they
 * can be evaluated at any rate. BandGainReadout caches every stage's response at every band's
 * frequency in design(), which must run before read, gainDb or valueFor. valueFor then searches
 * one band's value for a target gain.
 */
#include "DesignedResponse.h"

#include "SixBandEqualiser.h"

#include <algorithm>
#include <cmath>
#include <numbers>

template <typename Real>
std::complex<double> stageResponse(const StageCoeffs<Real>& c, double frequencyHz, double rate) {
    // z⁻¹ = e^(−jω) with ω = 2π·f/rate; at f = rate/4 it is −j.
    const std::complex<double> zInv = std::polar(1.0, -2.0 * std::numbers::pi * frequencyHz / rate);
    // Both zeros sit at z = 1, so each stage's response is exactly zero at 0 Hz, where zInv = 1.
    const std::complex<double> numerator = static_cast<double>(c.b0) * (1.0 - zInv) * (1.0 - zInv);
    // d0 + d1·z⁻¹ + … + d4·z⁻⁴ in Horner form.
    const std::complex<double> denominator =
        static_cast<double>(c.d0) +
        zInv * (static_cast<double>(c.d1) +
                zInv * (static_cast<double>(c.d2) + zInv * (static_cast<double>(c.d3) + zInv * static_cast<double>(c.d4))));
    return numerator / denominator;
}
template std::complex<double> stageResponse(const StageCoeffs<double>&, double, double);
template std::complex<double> stageResponse(const StageCoeffs<float>&, double, double);

double chainMagnitude(const std::complex<double> (&stageResponses)[kStageCount],
                      const float (&bandParam)[kStageCount]) {
    std::complex<double> product = 1.0;
    for (int stage = 0; stage < kStageCount; ++stage)
        product *= 1.0 + stageFactor(stage, bandParam[kStageBand[stage]]) * stageResponses[stage];
    return std::abs(product);
}

// Magnitude 1 gives 0 dB and 2 gives about 6.02 dB; a magnitude of 0 gives minus infinity.
double decibels(double magnitude) { return 20.0 * std::log10(magnitude); }

DesignedResponse::DesignedResponse(const SixBandEqualiser& equaliser) : first_(equaliser.firstStageCoeffs()) {
    for (int stage = 1; stage < kStageCount; ++stage) later_[stage - 1] = equaliser.laterStageCoeffs(stage);
}

std::complex<double> DesignedResponse::stage(int stage, double frequencyHz, double rate) const {
    // later_ holds stages 1 onwards, so stage 1 is later_[0].
    return stage == 0 ? stageResponse(first_, frequencyHz, rate) : stageResponse(later_[stage - 1], frequencyHz, rate);
}

double DesignedResponse::magnitude(const float (&bandParam)[kStageCount], double frequencyHz, double rate) const {
    std::complex<double> responses[kStageCount];
    for (int s = 0; s < kStageCount; ++s) responses[s] = stage(s, frequencyHz, rate);
    return chainMagnitude(responses, bandParam);
}

void BandGainReadout::design(const DesignedResponse& response, double rate) {
    for (int band = 0; band < kStageCount; ++band)
        for (int stage = 0; stage < kStageCount; ++stage)
            at_[band][stage] = response.stage(stage, std::min(kBandFrequencyHz[band], rate / 2.0), rate);
}

void BandGainReadout::read(const float (&bandParam)[kStageCount], float (&gainDb)[kStageCount]) const {
    for (int band = 0; band < kStageCount; ++band) gainDb[band] = static_cast<float>(this->gainDb(band, bandParam));
}

double BandGainReadout::gainDb(int band, const float (&bandParam)[kStageCount]) const {
    return decibels(chainMagnitude(at_[band], bandParam));
}

float BandGainReadout::valueFor(int band, double targetDb, const float (&bandParam)[kStageCount]) const {
    const int stage = static_cast<int>(std::find(kStageBand, kStageBand + kStageCount, band) - kStageBand);
    // Only this band's section moves: |1 + g·H|² = 1 + 2g·Re H + g²·|H|² is least at g = −Re H / |H|².
    const std::complex<double> h = at_[band][stage];
    // For h = −0.5 this gives g = 2, where the section 1 + 2·(−0.5) is zero.
    const double notchFactor = -h.real() / std::norm(h);
    // Inverts stageFactor, factor = (2v − offset)·scale, giving v = (factor/scale + offset)/2.
    const double notchValue = (notchFactor / kStageScale[stage] + kStageOffset[stage]) / 2.0;
    float settings[kStageCount];
    std::copy_n(bandParam, kStageCount, settings);
    auto gainAt = [&](float value) {
        settings[band] = value;
        return gainDb(band, settings);
    };
    // Bisection over floats down to neighbours, on one side of the notch, where the gain is monotonic.
    auto meet = [&](float lo, float hi, bool rising) {
        while (true) {
            const float mid = lo + (hi - lo) / 2.0f;
            // The midpoint equals an end only once lo and hi are neighbouring floats.
            if (mid <= lo || mid >= hi) break;
            ((gainAt(mid) < targetDb) == rising ? lo : hi) = mid;
        }
        // Returns whichever of the two neighbours lies nearer the target.
        return std::abs(gainAt(lo) - targetDb) <= std::abs(gainAt(hi) - targetDb) ? lo : hi;
    };
    const float notch = notchValue > 0.0 ? static_cast<float>(std::min(notchValue, 1.0)) : 0.0f;
    // The notch gain is the least this band can reach, so any lower target gets the notch.
    if (targetDb <= gainAt(notch)) return notch;
    if (targetDb <= gainAt(1.0f)) return meet(notch, 1.0f, true);
    // Reached only when the target is above the gain at 1, so it is met between 0 and the notch.
    if (targetDb <= gainAt(0.0f)) return meet(0.0f, notch, false);
    // The target is above both ends, so the end with the higher gain is returned.
    return gainAt(0.0f) > gainAt(1.0f) ? 0.0f : 1.0f;
}
