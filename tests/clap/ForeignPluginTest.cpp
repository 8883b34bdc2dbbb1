// The test host on a CLAP plug-in that no one here wrote, built against the interface's real
// headers: Debian's ZamEQ2 (zam-plugins). What the host takes from sixband it must take from it too,
// or the host, not the plug-in, would be what the CLAP tests prove right.
#include "ClapTestHost.h"
#include "support/SineFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <utility>
#include <vector>

namespace {

// A fixed install path; the test skips when the file is absent.
constexpr char kZamEq2[] = "/usr/lib/clap/ZamEQ2.clap";

TEST(ForeignClapPlugin, ZamEq2LoadsReportsItselfAndPassesAToneAtItsDefaults) {
    if (!std::filesystem::exists(kZamEq2)) GTEST_SKIP() << kZamEq2 << " is not installed (Debian's zam-plugins)";
    const ClapFile file(kZamEq2);
    ASSERT_GE(file.pluginCount(), 1u);
    const clap_plugin_descriptor_t& descriptor = file.descriptor(0);
    std::printf("    %s: %s, version %s, features", descriptor.id, descriptor.name,
                descriptor.version ? descriptor.version : "(none)");
    // descriptor() has already checked that features is non-null and terminated.
    for (std::size_t i = 0; descriptor.features[i]; ++i) std::printf(" %s", descriptor.features[i]);
    std::printf("\n");

    const TestHost host;
    ClapInstance plugin(file, host);
    const auto* ports = plugin.extension<clap_plugin_audio_ports_t>(CLAP_EXT_AUDIO_PORTS);
    ASSERT_NE(ports, nullptr);
    std::uint32_t channels[2] = {};
    // Port 0 is read on each side; its channel count sizes the buffers below.
    for (const bool input : {true, false}) {
        ASSERT_GE(ports->count(&plugin.plugin(), input), 1u);
        clap_audio_port_info_t info{};
        ASSERT_TRUE(ports->get(&plugin.plugin(), 0, input, &info));
        // Slot 0 holds the input's channel count and slot 1 the output's.
        channels[input ? 0 : 1] = info.channel_count;
        std::printf("    %s port 0: \"%s\", %u channel(s), %s%s\n", input ? "input" : "output", info.name,
                    info.channel_count, info.port_type ? info.port_type : "(no type)",
                    info.flags & CLAP_AUDIO_PORT_IS_MAIN ? ", main" : "");
    }
    ASSERT_GE(channels[0], 1u);
    ASSERT_GE(channels[1], 1u);
    ASSERT_GT(plugin.paramCount(), 0u);
    for (std::uint32_t index = 0; index < plugin.paramCount(); ++index) {
        const clap_param_info_t info = plugin.paramInfo(index);
        std::string text;
        // The plug-in may decline to show the text; the line is then printed without it.
        const bool shown = plugin.text(info.id, info.default_value, text);
        std::printf("    parameter %u \"%s\": %g to %g, default %g%s%s\n", info.id, info.name, info.min_value,
                    info.max_value, info.default_value, shown ? ", shown as " : "", shown ? text.c_str() : "");
        EXPECT_LE(info.min_value, info.default_value);
        EXPECT_LE(info.default_value, info.max_value);
        // Exact equality: right after init, each value must be its default.
        EXPECT_EQ(plugin.value(info.id), info.default_value) << info.name;
    }
    // Stays CLAP_INVALID_ID when no parameter carries this name.
    clap_id masterGain = CLAP_INVALID_ID;
    for (std::uint32_t index = 0; index < plugin.paramCount(); ++index)
        if (std::string(plugin.paramInfo(index).name) == "Master Gain") masterGain = plugin.paramInfo(index).id;
    ASSERT_NE(masterGain, CLAP_INVALID_ID) << "ZamEQ2 has no parameter \"Master Gain\"";

    // Two seconds of a 1 kHz tone: at the defaults, where its bands are flat, then from a parameter
    // event on with its master gain at -6 dB, which only an event laid out as CLAP's reaches.
    constexpr double kRate = 48000.0, kHz = 1000.0;
    // 188 blocks of 512 make 96256 frames, about 2 s at 48 kHz. kChange is 48128, which is block
    // 94, so the change falls on a block start.
    constexpr std::uint32_t kBlock = 512, kFrames = 188 * kBlock, kChange = kFrames / 2;
    // The maximum of 1024 is above kBlock, so process accepts each block.
    plugin.activate(kRate, 64, 1024);
    plugin.startProcessing();
    std::vector<std::vector<float>> in(channels[0], std::vector<float>(kFrames)), out(channels[1], std::vector<float>(kFrames));
    for (auto& channel : in)
        for (std::uint32_t n = 0; n < kFrames; ++n)
            channel[n] = static_cast<float>(0.25 * std::sin(2.0 * std::numbers::pi * kHz * n / kRate));
    EventList none, change;
    // Time 0 is relative to the block it is handed with, so the change lands at frame 48128.
    change.value(0, masterGain, -6.0);
    for (std::uint32_t at = 0; at < kFrames; at += kBlock) {
        std::vector<float*> inputs, outputs;
        for (auto& channel : in) inputs.push_back(channel.data() + at);
        for (auto& channel : out) outputs.push_back(channel.data() + at);
        // Only the block starting at kChange carries the event; every other block gets the empty
        // list.
        const clap_process_status status = plugin.process(inputs, outputs, kBlock, at == kChange ? change : none);
        ASSERT_NE(status, CLAP_PROCESS_ERROR);
    }
    plugin.stopProcessing();
    plugin.deactivate();
    // The value is read back after deactivation, so it reflects the event the plug-in received.
    EXPECT_EQ(plugin.value(masterGain), -6.0);
    // quarter is 24064. The fits cover [24064, 48128) before the change and [72192, 96256) after
    // it, away from the switch.
    const double quarter = kFrames / 4;
    for (const auto& [from, expectedDb] : {std::pair{quarter, 0.0}, std::pair{3 * quarter, -6.0}}) {
        const SineFitter fit(kHz, kRate, static_cast<std::size_t>(from), static_cast<std::size_t>(quarter));
        // The output's gain is the ratio of fitted amplitudes in dB, taken on channel 0 only.
        const double gainDb = 20.0 * std::log10(fit(out[0]).amplitude / fit(in[0]).amplitude);
        std::printf("    a 1 kHz tone comes out at %+.2f dB\n", gainDb);
        EXPECT_NEAR(gainDb, expectedDb, 0.25);
    }
}

}  // namespace
