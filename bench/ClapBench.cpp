// The CLAP form, loaded through the project's test host and driven as a CLAP host drives it, at
// the module's settings and on the module's noise, so that the face's cost shows beside
// hosted/sixband; and with a parameter event in the middle of every block, as under a fast
// automation ramp, so that the glide never ends and the chain runs a frame at a time.
#include "BenchSetup.h"

#if defined(SIXBAND_CLAP_PATH)
#include "clap/ClapTestHost.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <stdexcept>

namespace {

void runClap(benchmark::State& state, bool gliding) {
    const auto blockSize = static_cast<std::uint32_t>(state.range(0));
    static std::unique_ptr<ClapFile> file;
    static const TestHost host;
    std::unique_ptr<ClapInstance> plugin;
    try {
        if (!file) file = std::make_unique<ClapFile>(SIXBAND_CLAP_PATH);
        plugin = std::make_unique<ClapInstance>(*file, host);
        EventList settings;
        for (clap_id band = 0; band < 6; ++band) settings.value(0, band, kBenchBandSettings[band]);
        plugin->flush(settings);
        plugin->activate(44100.0, 1, blockSize);
        plugin->startProcessing();
    } catch (const std::runtime_error& error) {
        state.SkipWithError(error.what());
        return;
    }
    StereoNoiseBlock block(static_cast<std::int32_t>(blockSize), 0.1f);
    EventList none, toHalf, back;
    toHalf.value(blockSize / 2, 0, 0.5);
    back.value(blockSize / 2, 0, kBenchBandSettings[0]);
    bool atHalf = false;
    for (auto _ : state) {
        const EventList& events = !gliding ? none : atHalf ? back : toHalf;
        atHalf = !atHalf;
        plugin->process(block.inputs, block.outputs, blockSize, events);
        benchmark::DoNotOptimize(block.outLeft.data());
        benchmark::ClobberMemory();
    }
    reportNsPerFrame(state, blockSize);
}

}  // namespace

void registerClapBenchmarks() {
    for (const bool gliding : {false, true}) {
        auto* bench = benchmark::RegisterBenchmark(gliding ? "hosted/sixband-clap-gliding" : "hosted/sixband-clap",
                                                   runClap, gliding);
        overBlockSizes(bench);
    }
}

#else

void registerClapBenchmarks() {}

#endif
