// The pure pieces behind --set and -o: parsing requests, finding parameters by name, reading a
// frequency out of a name, the bisection that turns a gain into a value, and output planning.
#include "eq/DesignedResponse.h"
#include "eq/SixBandEqualiser.h"
#include "host/commands/CommandLine.h"
#include "host/commands/ProcessCommand.h"
#include "host/measuring/JointGainSearch.h"
#include "host/measuring/ParameterRequest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// The text is split at its last '=' and both sides are trimmed. A trailing "dB", in any case,
// marks a gain, and a name that is an integer becomes an index.
TEST(ParameterRequest, NamesOrIndicesWithNormalisedValuesOrGains) {
    const auto byName = parseParameterRequest("  2.5 kHz = -3 dB ");
    EXPECT_EQ(byName.name, "2.5 kHz");
    // "2.5 kHz" is not an integer, so no index is set.
    EXPECT_FALSE(byName.index);
    EXPECT_TRUE(byName.isGain);
    EXPECT_EQ(byName.value, -3.0);

    const auto byIndex = parseParameterRequest("3=0.8");
    EXPECT_EQ(byIndex.index, 3);
    EXPECT_FALSE(byIndex.isGain);
    EXPECT_FLOAT_EQ(byIndex.value, 0.8);

    EXPECT_EQ(parseParameterRequest("80 Hz=+6dB").value, 6.0);
    EXPECT_EQ(parseParameterRequest("80 Hz=+6DB").value, 6.0);
    EXPECT_EQ(parseParameterRequest("x=-0.25").value, -0.25);
    // Everything before the last '=' stays in the name.
    EXPECT_EQ(parseParameterRequest("a=b=1").name, "a=b") << "the value follows the last '='";
    // Other units are kept in `unit`, with isGain false.
    const auto percent = parseParameterRequest("80 Hz=50 %");
    EXPECT_EQ(percent.unit, "%");
    EXPECT_EQ(percent.value, 50.0);
    EXPECT_FALSE(percent.isGain);
    // Exponent notation is read with the unit straight after it: 2.5e1 gives 25.
    EXPECT_EQ(parseParameterRequest("Delay=2.5e1ms").unit, "ms");
    EXPECT_EQ(parseParameterRequest("Delay=2.5e1ms").value, 25.0);
}

TEST(ParameterRequest, WhatDoesNotParseIsAUsageError) {
    // Each case must throw UsageError: no '=', an empty name or value, a word, trailing text, a
    // unit without a number, non-finite numbers, hex, overflow, or an index too large.
    for (const char* text : {"80 Hz", "=0.5", " =0.5", "80 Hz=", "80 Hz=loud", "80 Hz=6 dB extra", "80 Hz=dB",
                             "80 Hz=nan", "80 Hz=inf dB", "80 Hz=0x10", "80 Hz=1e999", "99999999999=1"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(parseParameterRequest(text), UsageError);
    }
    // Numbers that no setting can meet are told apart from text that is no number.
    for (const char* text : {"80 Hz=nan", "80 Hz=-inf dB", "80 Hz=+Infinity"}) {
        // Non-finite values must give a message containing "cannot be met".
        try {
            parseParameterRequest(text);
            // Reached only when parsing did not throw.
            ADD_FAILURE() << text << " was taken";
        } catch (const UsageError& error) {
            EXPECT_NE(std::string(error.what()).find("cannot be met"), std::string::npos) << error.what();
        }
    }
}

TEST(ParameterRequest, NamesMatchTrimmedRegardlessOfCaseOrAsFrequenciesAreWritten) {
    // The names are padded with trailing spaces; matching trims them and ignores case.
    const std::vector<std::string> names{"80 Hz  ", "400 Hz  ", "1 kHz  ", "2.5 kHz  ", "12 kHz  "};
    EXPECT_EQ(findParameterIndex(parseParameterRequest("80 hz=1"), names), 0);
    EXPECT_EQ(findParameterIndex(parseParameterRequest("1 KHZ=1"), names), 2);
    // An integer request is an index even though no name reads "3".
    EXPECT_EQ(findParameterIndex(parseParameterRequest("3=1"), names), 3) << "a bare integer stays an index";
    // Index 5 lies past the five names and throws.
    EXPECT_THROW(findParameterIndex(parseParameterRequest("5=1"), names), UsageError);
    // "k" means thousands with or without Hz, so "2.5k" and "2500 Hz" both mean 2500 and find
    // index 3.
    for (const auto& [typed, index] : {std::pair{"80Hz", 0}, {"400hz", 1}, {"1k", 2}, {"1kHz", 2}, {"1000 Hz", 2},
                                       {"2.5k", 3}, {"2500 Hz", 3}, {"12k", 4}, {"12 kHz", 4}})
        EXPECT_EQ(findParameterIndex(parseParameterRequest(std::string(typed) + "=+1dB"), names), index) << typed;
    // 5 kHz matches no band.
    EXPECT_THROW(findParameterIndex(parseParameterRequest("5k=1"), names), UsageError);
    try {
        // The letters O are not digits. The near miss must be answered with a suggestion of "400
        // Hz".
        findParameterIndex(parseParameterRequest("4OO Hz=1"), names);
        ADD_FAILURE() << "a misspelt name was taken";
    } catch (const UsageError& error) {
        EXPECT_NE(std::string(error.what()).find("did you mean \"400 Hz\""), std::string::npos) << error.what();
    }
    // Two names that both trim and fold to "gain" make the request ambiguous, so it throws.
    EXPECT_THROW(findParameterIndex(parseParameterRequest("Gain=1"), {"Gain", "gain "}), UsageError);
}

TEST(ParameterRequest, FrequenciesInNames) {
    // The unit may follow the number with or without a space; kHz multiplies by 1000.
    EXPECT_EQ(frequencyInName("80 Hz  "), 80.0);
    EXPECT_EQ(frequencyInName("2.5 kHz  "), 2500.0);
    EXPECT_EQ(frequencyInName("Low shelf 120Hz"), 120.0);
    EXPECT_EQ(frequencyInName("12KHZ"), 12000.0);
    EXPECT_FALSE(frequencyInName("Gain"));
    // A number without a Hz unit is not a frequency.
    EXPECT_FALSE(frequencyInName("Band 3"));
}

TEST(ParameterRequest, NumbersAtTheStartOfDisplayTexts) {
    // Only the leading number counts, after optional spaces and a sign.
    EXPECT_EQ(numberInText("-6.40000"), -6.4);
    EXPECT_EQ(numberInText(" 12.5 dB"), 12.5);
    EXPECT_EQ(numberInText("+3"), 3.0);
    EXPECT_FALSE(numberInText(" Huge!  "));
    EXPECT_FALSE(numberInText("soft"));
}

TEST(GainBisection, FindsTheValueOfARisingOrFallingMeasure) {
    // 20·log10(0.1 + 3v) is 0 dB where 0.1 + 3v = 1, which is v = 0.3.
    const Measure rising = [](float v) { return 20.0 * std::log10(0.1 + 3.0 * v); };
    const auto bracket = findBracket(rising, 0.0, 0.0f, 1.0f, false);
    ASSERT_TRUE(bracket);
    EXPECT_NEAR(bisectToTarget(rising, 0.0, *bracket), 0.3f, 1e-7);

    // 10 − 20v = −5 at v = 0.75, checking a measure that falls as the value rises.
    const Measure falling = [](float v) { return 10.0 - 20.0 * v; };
    const auto fallingBracket = findBracket(falling, -5.0, 0.0f, 1.0f, false);
    ASSERT_TRUE(fallingBracket);
    EXPECT_FLOAT_EQ(bisectToTarget(falling, -5.0, *fallingBracket), 0.75f);
}

TEST(GainBisection, StopsAtTheToleranceGiven) {
    int calls = 0;
    const Measure counted = [&](float v) {
        ++calls;
        return static_cast<double>(v);
    };
    // The fourth argument is the tolerance on the measure, here 0.01.
    const float value = bisectToTarget(counted, 0.3, {0.0f, 1.0f}, 0.01);
    EXPECT_NEAR(value, 0.3, 0.01);
    EXPECT_LT(calls, 12);
}

TEST(GainBisection, OutOfReachUnlessWideningIsAllowed) {
    // 10v meets 15 only at v = 1.5, outside [0, 1]. Without widening no bracket exists; with it,
    // 1.5 and, for −25, −2.5 are found.
    const Measure line = [](float v) { return static_cast<double>(v) * 10.0; };
    EXPECT_FALSE(findBracket(line, 15.0, 0.0f, 1.0f, false));
    const auto above = findBracket(line, 15.0, 0.0f, 1.0f, true);
    ASSERT_TRUE(above);
    EXPECT_NEAR(bisectToTarget(line, 15.0, *above), 1.5f, 1e-6);
    const auto below = findBracket(line, -25.0, 0.0f, 1.0f, true);
    ASSERT_TRUE(below);
    EXPECT_NEAR(bisectToTarget(line, -25.0, *below), -2.5f, 1e-6);
    // 5000 would need v = 500, beyond how far widening goes.
    EXPECT_FALSE(findBracket(line, 5000.0, 0.0f, 1.0f, true)) << "widening stops at its limit";
}

TEST(GainBisection, WideningFindsANarrowDipNextToTheRange) {
    // A cut that deepens to a null just below 0 and rises again: coarse steps would leap over it.
    const Measure dip = [](float v) { return 20.0 * std::log10(std::abs(v + 0.1f) + 1e-3); };
    const auto bracket = findBracket(dip, -40.0, 0.0f, 1.0f, true);
    ASSERT_TRUE(bracket);
    // Two values meet the target, so the result is checked by measuring it rather than by its
    // value.
    EXPECT_NEAR(dip(bisectToTarget(dip, -40.0, *bracket)), -40.0, 0.01);
}

// The equaliser's overlapping bands, as their design gives them: six requests met together in a
// few steps of the module's measurement, from its defaults; one out of reach fails at once.
TEST(JointGainSearch, MeetsOverlappingBandsTogetherInAFewMeasurements) {
    const SixBandEqualiser design(nullptr);
    const DesignedResponse response(design);
    int measurements = 0;
    // Counts each call and gives the designed gain in dB at each band frequency at 44100 Hz.
    const GainsAt gainsAt = [&](const std::vector<float>& values) {
        ++measurements;
        float settings[kStageCount];
        std::copy(values.begin(), values.end(), settings);
        std::vector<double> gains;
        for (double hz : kBandFrequencyHz) gains.push_back(decibels(response.magnitude(settings, hz, 44100.0)));
        return gains;
    };
    // One starting value per stage.
    const std::vector<float> defaults = {0.2f, 0.25f, 0.333f, 0.333f, 0.333f, 0.333f};
    const std::vector<double> targets = {6.0, -3.0, 2.0, -6.0, 4.0, -2.0};
    // Values are kept within [0, 1], and every band must land within 0.0002 dB.
    const auto values = searchGainsJointly(gainsAt, targets, defaults, 0.0f, 1.0f, 0.0002);
    ASSERT_TRUE(values);
    const std::vector<double> met = gainsAt(*values);
    for (int band = 0; band < kStageCount; ++band) EXPECT_NEAR(met[band], targets[band], 0.0002) << band;
    // All six targets together must take at most 40 measurements.
    EXPECT_LE(measurements, 40);

    measurements = 0;
    std::vector<double> outOfReach = targets;
    // +40 dB lies out of reach for band 0, so the search must fail, within 200 measurements.
    outOfReach[0] = 40.0;
    EXPECT_FALSE(searchGainsJointly(gainsAt, outOfReach, defaults, 0.0f, 1.0f, 0.0002));
    EXPECT_LE(measurements, 200);
}

TEST(OutputPlan, OneFileOrAFolderOfThem) {
    // With one input, the output is taken as the file's name.
    const auto single = planOutputs({"a/in.wav"}, "out.flac");
    ASSERT_EQ(single.size(), 1u);
    EXPECT_EQ(single[0].output, "out.flac");
    // With several inputs, the output is a folder, and each input keeps its own file name inside
    // it.
    const auto several = planOutputs({"a/one.wav", "b/two.wav"}, "results");
    ASSERT_EQ(several.size(), 2u);
    EXPECT_EQ(several[0].output, "results/one.wav");
    EXPECT_EQ(several[1].output, "results/two.wav");
    // A trailing slash makes the output a folder even for one input.
    EXPECT_EQ(planOutputs({"in.wav"}, "results/")[0].output, "results/in.wav");
    // Two inputs with the same file name would collide in the folder.
    EXPECT_THROW(planOutputs({"a/same.wav", "b/same.wav"}, "results"), UsageError);
    // "a/./in.wav" names the input itself, so writing there is refused.
    EXPECT_THROW(planOutputs({"a/in.wav"}, "a/./in.wav"), UsageError);
    // With folder "a", the first input's output would be "a/in.wav", which is the input itself.
    EXPECT_THROW(planOutputs({"a/in.wav", "b/in2.wav"}, "a"), UsageError);
}

}  // namespace
