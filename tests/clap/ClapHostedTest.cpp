// The CLAP plug-in as CLAP hosts find and run it, through the project's own test host: scanned as
// Qtractor scans it, its output the module's to the bit in the pieces its events cut, its state kept
// and refused as it should be, and its texts the gains the module gives.
#include "ClapTestHost.h"
#include "ModuleHarness.h"
#include "support/SineFit.h"
#include "support/Signals.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cmath>
#include <cstring>
#include <limits>
#include <numbers>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kBands = 6;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kBandFrequencyHz[kBands] = {80, 400, 1000, 2500, 5000, 12000};

const ClapFile& builtClap() {
    static const ClapFile file(SIXBAND_CLAP_PATH);
    return file;
}

std::string trimmed(const std::string& text) {
    const auto last = text.find_last_not_of(' ');
    return last == std::string::npos ? "" : text.substr(0, last + 1);
}

// The module through its record, its parameters moved as the plug-in's glides move them: a
// changed control is taken within 0..1 (its default if it is not a number), and every band then
// sets out from where it is toward its control in a straight line over 10 ms at the rate, one step
// a frame; until the first frame after activation or a reset the controls are taken as they come.
class GlidingModule {
public:
    explicit GlidingModule(double rate) : glideFrames_(static_cast<std::uint32_t>(std::lround(0.010 * rate))) {
        const ModuleInstance defaults;
        for (int band = 0; band < kBands; ++band) defaults_[band] = target_[band] = defaults.getParameter(band);
        restart();
    }

    // As activation or a reset leaves the plug-in: a fresh module at the controls.
    void restart() {
        module_.emplace();
        std::copy_n(target_, kBands, current_);
        glided_ = glideFrames_;
        for (int band = 0; band < kBands; ++band) module_->setParameter(band, current_[band]);
        fresh_ = true;
    }

    void set(clap_id id, double value) {
        if (id >= static_cast<clap_id>(kBands)) return;
        const int band = static_cast<int>(id);
        const float control = std::isfinite(value) ? static_cast<float>(std::clamp(value, 0.0, 1.0)) : defaults_[band];
        if (control == target_[band]) return;
        target_[band] = control;
        if (fresh_) {
            current_[band] = control;
            module_->setParameter(band, control);
            return;
        }
        std::copy_n(current_, kBands, start_);
        glided_ = 0;
    }

    void process(float* const in[2], float* const out[2], std::uint32_t frames) {
        fresh_ = fresh_ && frames == 0;
        for (std::uint32_t done = 0; done < frames;) {
            std::uint32_t run = frames - done;
            if (glided_ < glideFrames_) {
                run = 1;
                ++glided_;
                const float part = static_cast<float>(glided_) / static_cast<float>(glideFrames_);
                for (int band = 0; band < kBands; ++band) {
                    current_[band] = glided_ == glideFrames_ ? target_[band]
                                                             : start_[band] + (target_[band] - start_[band]) * part;
                    module_->setParameter(band, current_[band]);
                }
            }
            float* inputs[2] = {in[0] + done, in[1] + done};
            float* outputs[2] = {out[0] + done, out[1] + done};
            module_->processReplacing(inputs, outputs, static_cast<std::int32_t>(run));
            done += run;
        }
    }

private:
    std::optional<ModuleInstance> module_;
    std::uint32_t glideFrames_;
    float defaults_[kBands], target_[kBands], start_[kBands] = {}, current_[kBands];
    std::uint32_t glided_ = 0;
    bool fresh_ = true;
};

class ClapPlugin : public testing::Test {
protected:
    void SetUp() override { RecordingHost::reset(); }
};

// Qtractor's scan: a host whose get_extension answers null, the queries in its order, and destroy
// without activation. What it finds: one stereo equaliser with the module's six parameters.
TEST_F(ClapPlugin, ScannedAsQtractorScansItShowsTheModulesParameters) {
    const ClapFile& file = builtClap();
    ASSERT_EQ(file.pluginCount(), 1u);
    const clap_plugin_descriptor_t& descriptor = file.descriptor(0);
    EXPECT_STREQ(descriptor.name, "sixband");
    EXPECT_STREQ(descriptor.version, SIXBAND_VERSION);
    std::vector<std::string> features;
    for (std::size_t i = 0; descriptor.features[i]; ++i) features.emplace_back(descriptor.features[i]);
    EXPECT_EQ(features, (std::vector<std::string>{"audio-effect", "equalizer", "stereo"}));
    EXPECT_EQ(file.factory().get_plugin_descriptor(&file.factory(), 1), nullptr);
    EXPECT_EQ(file.entry().get_factory("clap.preset-discovery-factory/2"), nullptr);

    const TestHost scanner(false);
    const ClapInstance plugin(file, scanner);
    const auto* ports = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    for (const bool input : {true, false}) {
        SCOPED_TRACE(input ? "input" : "output");
        ASSERT_EQ(ports->count(&plugin.plugin(), input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(&plugin.plugin(), 0, input, &info));
        EXPECT_EQ(info.id, 0u);
        EXPECT_EQ(info.flags, CLAP_AUDIO_PORT_IS_MAIN) << "only main ports carry audio in Qtractor";
        EXPECT_EQ(info.channel_count, 2u);
        EXPECT_STREQ(info.port_type, CLAP_PORT_STEREO);
        EXPECT_EQ(info.in_place_pair, 0u) << "paired with the other direction's port 0";
        EXPECT_NE(std::memchr(info.name, '\0', sizeof info.name), nullptr);
        EXPECT_FALSE(ports->get(&plugin.plugin(), 1, input, &info));
    }
    EXPECT_EQ(plugin.extension<void>("clap.note-ports"), nullptr);
    EXPECT_EQ(plugin.extension<void>("clap.gui"), nullptr);
    EXPECT_NE(plugin.extension<clap_plugin_state_t>(CLAP_EXT_STATE), nullptr);
    const auto* latency = plugin.extension<clap_plugin_latency_t>(CLAP_EXT_LATENCY);
    const auto* tail = plugin.extension<clap_plugin_tail_t>(CLAP_EXT_TAIL);
    ASSERT_TRUE(latency && tail);
    EXPECT_EQ(tail->get(&plugin.plugin()), 0u);

    const ModuleInstance module;
    ASSERT_EQ(plugin.paramCount(), static_cast<std::uint32_t>(module.record()->numParams));
    for (std::uint32_t index = 0; index < plugin.paramCount(); ++index) {
        SCOPED_TRACE(index);
        const clap_param_info_t info = plugin.paramInfo(index);
        EXPECT_EQ(info.id, index) << "ids are the module's indices, which hosts keep in projects";
        EXPECT_EQ(info.flags, CLAP_PARAM_IS_AUTOMATABLE) << "Qtractor lists only automatable parameters";
        EXPECT_EQ(info.name, trimmed(module.text(effGetParamName, static_cast<std::int32_t>(index))));
        EXPECT_STREQ(info.module, "");
        EXPECT_EQ(info.min_value, 0.0);
        EXPECT_EQ(info.max_value, 1.0);
        EXPECT_EQ(info.default_value, module.getParameter(static_cast<std::int32_t>(index)));
        EXPECT_EQ(plugin.value(info.id), info.default_value);
    }
    clap_param_info_t beyond{};
    EXPECT_FALSE(plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->get_info(&plugin.plugin(), 6, &beyond));
    double none = 0.0;
    EXPECT_FALSE(plugin.extension<clap_plugin_params_t>(CLAP_EXT_PARAMS)->get_value(&plugin.plugin(), 6, &none));
}

// Random blocks, up to the activated maximum and now and then empty, some run in place, with
// parameter events at random frames (beyond the block too), for ids the plug-in has and has not,
// with values in and out of range and not numbers, among events it must let pass; stops and starts,
// resets and re-activations between. Each block must be the module's, driven through its record in
// the pieces the events cut, its parameters moved as the glides move them. A fingerprint of the
// whole run holds every build, Windows under wine included, to the same bits.
TEST_F(ClapPlugin, EventsAtTheirFramesGiveTheModulesBitsBlockByBlock) {
    constexpr std::uint32_t kMaxFrames = 1024;
    constexpr int kBlocks = 600;
    const clap_id kIds[] = {0, 1, 2, 3, 4, 5, 6, 77, CLAP_INVALID_ID};
    const TestHost host;
    for (const double rate : {48000.0, 44100.0}) {
        SCOPED_TRACE(rate);
        SeededRandom random(rate == 48000.0 ? 61 : 62);
        ClapInstance plugin(builtClap(), host);
        GlidingModule reference(rate);
        // Values flushed before activation, as a host restores a project.
        EventList events;
        for (clap_id id = 0; id < kBands; ++id) events.value(0, id, 0.5 + 0.5 * random.nextSample());
        plugin.flush(events);
        for (std::uint32_t i = 0; i < events.size(); ++i) {
            const auto* event = reinterpret_cast<const clap_event_param_value_t*>(events.list()->get(events.list(), i));
            reference.set(event->param_id, event->value);
        }
        plugin.activate(rate, 1, kMaxFrames);
        plugin.startProcessing();
        BitHash fingerprint;
        for (int block = 0; block < kBlocks; ++block) {
            SCOPED_TRACE("block " + std::to_string(block));
            const std::uint32_t frames = block % 17 == 5 ? 0 : 1 + random.nextBelow(kMaxFrames);
            events.clear();
            const int count = random.nextBelow(5);
            for (int e = 0; e < count; ++e) {
                const std::uint32_t time = random.nextBelow(static_cast<std::int32_t>(frames) + 3);
                const clap_id id = kIds[random.nextBelow(std::size(kIds))];
                const double values[] = {0.5 + 0.5 * random.nextSample(), 0.5 + 0.5 * random.nextSample(),
                                         1.5 * random.nextSample(), kNaN, kInf, -1e300};
                const double value = values[random.nextBelow(std::size(values))];
                switch (random.nextBelow(5)) {
                    case 0: events.valueInOtherSpace(time, id, value); break;
                    case 1: events.modulation(time, id, value); break;
                    case 2: events.gesture(time, id, random.nextBelow(2) == 0); break;
                    default: events.value(time, id, value);
                }
            }
            StereoBuffer source = seededNoise(frames, 1000 + static_cast<std::uint64_t>(block));
            StereoBuffer fromPlugin = source, fromModule(frames);
            float* inputs[2] = {source.left.data(), source.right.data()};
            float* pluginOut[2] = {fromPlugin.left.data(), fromPlugin.right.data()};
            float* moduleOut[2] = {fromModule.left.data(), fromModule.right.data()};
            const bool inPlace = block % 3 == 0;
            ASSERT_EQ(plugin.process(inPlace ? pluginOut : inputs, pluginOut, frames, events), CLAP_PROCESS_CONTINUE);

            std::uint32_t done = 0;
            for (std::uint32_t i = 0; i < events.size(); ++i) {
                const clap_event_header_t* header = events.list()->get(events.list(), i);
                const std::uint32_t at = std::min(header->time, frames);
                float* pieceIn[2] = {inputs[0] + done, inputs[1] + done};
                float* pieceOut[2] = {moduleOut[0] + done, moduleOut[1] + done};
                reference.process(pieceIn, pieceOut, at - done);
                done = at;
                if (header->space_id == CLAP_CORE_EVENT_SPACE_ID && header->type == CLAP_EVENT_PARAM_VALUE) {
                    const auto* change = reinterpret_cast<const clap_event_param_value_t*>(header);
                    reference.set(change->param_id, change->value);
                }
            }
            float* restIn[2] = {inputs[0] + done, inputs[1] + done};
            float* restOut[2] = {moduleOut[0] + done, moduleOut[1] + done};
            reference.process(restIn, restOut, frames - done);
            ASSERT_TRUE(sameBits(fromPlugin, fromModule));
            fingerprint.add(fromPlugin.left.data(), frames);
            fingerprint.add(fromPlugin.right.data(), frames);

            if (block % 97 == 96) {
                plugin.stopProcessing();
                if (block % 2 == 0) {
                    plugin.deactivate();
                    plugin.activate(rate, 1, kMaxFrames);
                } else {
                    plugin.startProcessing();
                    plugin.reset();
                    plugin.stopProcessing();
                }
                reference.restart();
                plugin.startProcessing();
            }
        }
        const std::uint64_t expected = rate == 48000.0 ? 0x922fc40317ec38fcull : 0x69cfab5883445903ull;
        EXPECT_EQ(fingerprint.value(), expected) << std::hex << "0x" << fingerprint.value();
    }
}

// Streams that fail, as a host's may when its disk is full or its project corrupt: the reader once
// it has given a whole state, as if what followed were lost.
std::int64_t CLAP_ABI failedRead(const clap_istream_t* stream, void* buffer, std::uint64_t size);
std::int64_t CLAP_ABI failedWrite(const clap_ostream_t*, const void*, std::uint64_t) { return -1; }
std::int64_t CLAP_ABI stuckWrite(const clap_ostream_t*, const void*, std::uint64_t) { return 0; }

const float kSavedValues[kBands] = {0.5f, 0.25f, 1.0f, 0.0f, 0.75f, 0.125f};

// A state as this release writes it, written down once: every later release must go on loading it.
const std::vector<unsigned char> kVersion1State = {
    'S', 'x', '6', 'B', 1, 0, 0, 0,                       // magic, version 1
    0, 0, 0, 0x3f, 0, 0, 0x80, 0x3e, 0, 0, 0x80, 0x3f,    // 0.5, 0.25, 1
    0, 0, 0, 0,    0, 0, 0x40, 0x3f, 0, 0, 0, 0x3e};      // 0, 0.75, 0.125

std::int64_t CLAP_ABI failedRead(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
    bool& given = *static_cast<bool*>(stream->ctx);
    if (given || size < kVersion1State.size()) return -1;
    std::memcpy(buffer, kVersion1State.data(), kVersion1State.size());
    given = true;
    return static_cast<std::int64_t>(kVersion1State.size());
}

void flushValues(ClapInstance& plugin, const float (&values)[kBands]) {
    EventList events;
    for (clap_id id = 0; id < kBands; ++id) events.value(0, id, values[id]);
    plugin.flush(events);
}

// Saved through a stream that takes three bytes a call and loaded through one that gives one:
// the values, the bytes of a version-1 state, and output that is the module's at those values.
// Whatever this release did not write is refused, and refused without a trace: too short, too
// long, another magic or version, a value out of range or not a number, a stream that fails.
TEST_F(ClapPlugin, StateKeepsTheValuesAndRefusesWhatItDidNotWrite) {
    const TestHost host;
    ClapInstance saved(builtClap(), host);
    flushValues(saved, kSavedValues);
    const std::vector<unsigned char> bytes = saved.save(3);
    EXPECT_EQ(bytes, kVersion1State);

    ClapInstance loaded(builtClap(), host);
    ASSERT_TRUE(loaded.load(bytes, 1));
    EXPECT_EQ(host.valueRescans(), 1) << "the host is told the values moved";
    for (clap_id id = 0; id < kBands; ++id) EXPECT_EQ(loaded.value(id), kSavedValues[id]);
    EXPECT_EQ(loaded.save(), bytes);
    loaded.activate(48000.0);
    loaded.startProcessing();
    const ModuleInstance module;
    for (int band = 0; band < kBands; ++band) module.setParameter(band, kSavedValues[band]);
    StereoBuffer in = seededNoise(4096, 63), fromPlugin(4096), fromModule(4096);
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* pluginOut[2] = {fromPlugin.left.data(), fromPlugin.right.data()};
    float* moduleOut[2] = {fromModule.left.data(), fromModule.right.data()};
    ASSERT_EQ(loaded.process(inputs, pluginOut, 4096, EventList()), CLAP_PROCESS_CONTINUE);
    module.processReplacing(inputs, moduleOut, 4096);
    EXPECT_TRUE(sameBits(fromPlugin, fromModule));

    std::vector<std::vector<unsigned char>> refused = {{}, {'S', 'x', '6', 'B'}};
    for (std::size_t size = 1; size < bytes.size(); ++size) refused.emplace_back(bytes.begin(), bytes.begin() + size);
    refused.push_back(bytes);
    refused.back().push_back(0);
    const std::pair<std::size_t, unsigned char> changes[] = {{0, 's'}, {4, 0}, {4, 2}, {7, 1}, {11, 0xff},
                                                             {19, 0x40}, {31, 0xbe}};
    for (const auto& [at, byte] : changes) {
        refused.push_back(bytes);
        refused.back()[at] = byte;  // a foreign magic, versions 0, 2 and 2^24+1, NaN, 3.0, -0.125
    }
    ClapInstance untouched(builtClap(), host);
    const std::vector<unsigned char> before = untouched.save();
    for (const auto& state : refused) {
        SCOPED_TRACE(testing::PrintToString(state));
        EXPECT_FALSE(untouched.load(state));
        EXPECT_EQ(untouched.save(), before);
    }
    const auto* state = untouched.extension<clap_plugin_state_t>(CLAP_EXT_STATE);
    bool given = false;
    const clap_istream_t failing{&given, failedRead};
    EXPECT_FALSE(state->load(&untouched.plugin(), &failing));
    EXPECT_EQ(untouched.save(), before);
    for (const auto write : {failedWrite, stuckWrite}) {
        const clap_ostream_t full{nullptr, write};
        EXPECT_FALSE(state->save(&untouched.plugin(), &full));
    }
    EXPECT_EQ(host.valueRescans(), 1);
}

// A tone at the frequency through the module at these settings: its gain in dB, once settled.
double measuredGainDb(const float (&settings)[kBands], double frequencyHz, double rate) {
    const ModuleInstance module;
    for (int band = 0; band < kBands; ++band) module.setParameter(band, settings[band]);
    const std::size_t frames = static_cast<std::size_t>(rate);
    StereoBuffer tone(frames), out(frames);
    for (std::size_t n = 0; n < frames; ++n)
        tone.left[n] = tone.right[n] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * frequencyHz * n / rate));
    float* inputs[2] = {tone.left.data(), tone.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    module.processReplacing(inputs, outputs, static_cast<std::int32_t>(frames));
    const SineFitter fit(frequencyHz, rate, frames / 2, frames / 2);
    return 20.0 * std::log10(fit(out.left).amplitude / fit(tone.left).amplitude);
}

double decibelsIn(const std::string& text) {
    EXPECT_NE(text.find(" dB"), std::string::npos) << text;
    return std::stod(text);
}

// Each band's text is the gain the module gives at the band's frequency at the host's rate (the
// design rate before the first activation), with that band at the value in question. Typed back,
// a text gives a value with the same text; "+6 dB" gives a value where the module gives +6 dB; a
// plain number in 0..1 is taken as it stands, and what means nothing, or could mean either, is
// refused.
TEST_F(ClapPlugin, TextsAreTheModulesGainsAtTheBandsAndReadBack) {
    const float settings[kBands] = {0.7f, 0.1f, 0.5f, 0.2f, 0.45f, 0.9f};
    const TestHost host;
    SeededRandom random(64);
    for (const double rate : {0.0, 48000.0, 96000.0}) {
        SCOPED_TRACE(rate);
        const double at = rate == 0.0 ? 44100.0 : rate;
        ClapInstance plugin(builtClap(), host);
        if (rate != 0.0) plugin.activate(rate);
        flushValues(plugin, settings);
        for (clap_id id = 0; id < kBands; ++id) {
            SCOPED_TRACE(kBandFrequencyHz[id]);
            std::string text;
            ASSERT_TRUE(plugin.text(id, settings[id], text));
            EXPECT_NEAR(decibelsIn(text), measuredGainDb(settings, kBandFrequencyHz[id], at), 0.01) << text;
            for (int trial = 0; trial < 20; ++trial) {
                const double value = 0.5 + 0.5 * random.nextSample();
                std::string shown, again;
                double typed = kNaN;
                ASSERT_TRUE(plugin.text(id, value, shown));
                ASSERT_TRUE(plugin.valueOf(id, shown, typed)) << shown;
                ASSERT_TRUE(plugin.text(id, typed, again));
                EXPECT_EQ(again, shown) << value << " read back as " << typed;
            }
        }
        double value = kNaN;
        ASSERT_TRUE(plugin.valueOf(0, "+6 dB", value));
        float boosted[kBands];
        std::copy_n(settings, kBands, boosted);
        boosted[0] = static_cast<float>(value);
        EXPECT_NEAR(measuredGainDb(boosted, 80.0, at), 6.0, 0.01);
        ASSERT_TRUE(plugin.valueOf(4, "+99dB", value));
        EXPECT_EQ(value, 1.0) << "a gain out of reach gives the nearer end";
        std::string lowest, other;
        ASSERT_TRUE(plugin.valueOf(4, "-200 dB", value));
        ASSERT_TRUE(plugin.text(4, value, lowest));
        for (int step = 0; step <= 20; ++step) {
            ASSERT_TRUE(plugin.text(4, step / 20.0, other));
            EXPECT_LE(decibelsIn(lowest), decibelsIn(other)) << "the deepest cut is the band's notch";
        }
        ASSERT_TRUE(plugin.valueOf(2, " 0.25 ", value));
        EXPECT_EQ(value, 0.25);
        for (const char* nonsense : {"", "loud", "nan dB", "inf", "6", "1.5", "-0.1", "50 %", "6 dB louder", "1e999 dB"})
            EXPECT_FALSE(plugin.valueOf(2, nonsense, value)) << '"' << nonsense << '"';
        std::string none;
        EXPECT_FALSE(plugin.text(6, 0.5, none));
        EXPECT_FALSE(plugin.valueOf(6, "0.5", value));
    }
}

// The host's main thread reads values and texts, saves and loads while the audio thread processes
// with events of its own (ThreadSanitizer's build looks for races here). A state loaded meanwhile
// is taken up by the audio thread: once its glide is over, the output is the module's at the
// loaded values, as near as two different histories allow.
TEST_F(ClapPlugin, TheMainThreadReadsAndLoadsWhileTheAudioThreadProcesses) {
    constexpr std::uint32_t kBlock = 256;
    const TestHost host;
    ClapInstance plugin(builtClap(), host);
    plugin.activate(48000.0, 1, kBlock);
    plugin.startProcessing();
    StereoBuffer in = seededNoise(kBlock, 65), out(kBlock);
    float* inputs[2] = {in.left.data(), in.right.data()};
    float* outputs[2] = {out.left.data(), out.right.data()};
    std::atomic<bool> running{true};
    std::atomic<int> blocks{0};
    bool finite = true;
    std::thread audio([&] {
        SeededRandom random(66);
        EventList events;
        while (running.load()) {
            events.clear();
            events.value(random.nextBelow(kBlock), random.nextBelow(kBands), 0.5 + 0.5 * random.nextSample());
            plugin.process(inputs, outputs, kBlock, events);
            finite = finite && std::all_of(out.left.begin(), out.left.end(), [](float x) { return std::isfinite(x); });
            ++blocks;
        }
    });
    for (int round = 0; round < 300 || blocks.load() < 100; ++round) {
        std::string text;
        plugin.text(round % kBands, plugin.value(round % kBands), text);
        plugin.save();
        if (round % 50 == 0) {
            EXPECT_TRUE(plugin.load(kVersion1State));
        }
    }
    running = false;
    audio.join();
    EXPECT_TRUE(finite);

    ASSERT_TRUE(plugin.load(kVersion1State));
    const ModuleInstance module;
    for (int band = 0; band < kBands; ++band) module.setParameter(band, kSavedValues[band]);
    constexpr std::size_t kFrames = 188 * kBlock;  // about a second
    StereoBuffer tail = seededNoise(kFrames, 67), fromPlugin(kFrames), fromModule(kFrames);
    for (std::size_t at = 0; at < kFrames; at += kBlock) {
        float* pieceIn[2] = {tail.left.data() + at, tail.right.data() + at};
        float* pieceOut[2] = {fromPlugin.left.data() + at, fromPlugin.right.data() + at};
        plugin.process(pieceIn, pieceOut, kBlock, EventList());
    }
    float* tailIn[2] = {tail.left.data(), tail.right.data()};
    float* moduleOut[2] = {fromModule.left.data(), fromModule.right.data()};
    module.processReplacing(tailIn, moduleOut, kFrames);
    for (clap_id id = 0; id < kBands; ++id) EXPECT_EQ(plugin.value(id), kSavedValues[id]);
    double apart = 0.0;
    for (std::size_t n = kFrames / 2; n < kFrames; ++n)
        apart = std::max(apart, std::abs(static_cast<double>(fromPlugin.left[n]) - fromModule.left[n]));
    EXPECT_LT(apart, 1e-4) << "the loaded values did not take over";
}

}  // namespace
