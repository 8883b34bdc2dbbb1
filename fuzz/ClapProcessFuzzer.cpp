// The CLAP plug-in with anything a host may hand it, through its own entry: any rate, blocks of any
// size up to the activated maximum, in place or not, any sample bits, and events of any time, id,
// value bits and kind, sorted or not, some in other spaces and some cut short; flushes, resets and
// re-activations between; state bytes of any kind; texts of any value into buffers of any size, and
// any text typed back. Output buffers sit between guard zones that must come back untouched, every
// value the plug-in reports stays within 0..1, and while no sample has been huge the output of a
// call that read only tame samples is finite: no event can take a band beyond 0..1.
#include "GuardedChannel.h"
#include "clap/ClapAbi.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

extern "C" const clap_plugin_entry_t clap_entry;

namespace {

constexpr std::uint32_t kMaxFrames = 1024;
constexpr std::uint32_t kBands = 6;

const void* CLAP_ABI noExtension(const clap_host_t*, const char*) { return nullptr; }
void CLAP_ABI noRequest(const clap_host_t*) {}
const clap_host_t kHost = {CLAP_VERSION, nullptr, "fuzz", "", "", "1", noExtension, noRequest, noRequest, noRequest};

// Events as bytes, each as long as its header says (at least a header), so that AddressSanitizer
// sees a read past one. Mostly in order and within the block, as hosts send them; now and then any
// time at all.
struct Events {
    Events(FuzzedDataProvider& data, std::uint32_t frames) {
        const int count = data.ConsumeIntegralInRange(0, 8);
        std::uint32_t time = 0;
        for (int e = 0; e < count; ++e) {
            clap_event_param_value_t event{};
            time = data.ConsumeBool() ? data.ConsumeIntegral<std::uint32_t>()
                                      : std::min(time + data.ConsumeIntegralInRange<std::uint32_t>(0, frames), frames + 1);
            const bool core = data.ConsumeIntegralInRange(0, 7) != 0;
            const bool whole = data.ConsumeIntegralInRange(0, 7) != 0;
            event.header.size = whole ? sizeof event : data.ConsumeIntegralInRange<std::uint32_t>(16, sizeof event - 1);
            event.header.time = time;
            event.header.space_id = core ? CLAP_CORE_EVENT_SPACE_ID : data.ConsumeIntegral<std::uint16_t>();
            event.header.type = data.ConsumeBool() ? CLAP_EVENT_PARAM_VALUE : data.ConsumeIntegralInRange<std::uint16_t>(0, 12);
            event.header.flags = data.ConsumeIntegral<std::uint32_t>();
            event.param_id = data.ConsumeBool() ? data.ConsumeIntegralInRange<clap_id>(0, kBands) : data.ConsumeIntegral<clap_id>();
            if (data.ConsumeBool()) {
                const auto bits = data.ConsumeIntegral<std::uint64_t>();
                std::memcpy(&event.value, &bits, sizeof event.value);
            } else {
                event.value = data.ConsumeFloatingPointInRange(-0.5, 1.5);
            }
            bytes.emplace_back(event.header.size);
            std::memcpy(bytes.back().data(), &event, event.header.size);
        }
    }
    Events(const Events&) = delete;
    Events& operator=(const Events&) = delete;

    static std::uint32_t CLAP_ABI count(const clap_input_events_t* list) {
        return static_cast<std::uint32_t>(static_cast<const Events*>(list->ctx)->bytes.size());
    }
    static const clap_event_header_t* CLAP_ABI at(const clap_input_events_t* list, std::uint32_t index) {
        return reinterpret_cast<const clap_event_header_t*>(static_cast<const Events*>(list->ctx)->bytes[index].data());
    }

    std::vector<std::vector<unsigned char>> bytes;
    const clap_input_events_t list{this, count, at};
};

struct Stream {
    std::vector<unsigned char> bytes;
    std::size_t position = 0;
    static std::int64_t CLAP_ABI read(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
        auto& self = *static_cast<Stream*>(stream->ctx);
        const std::size_t count = std::min<std::size_t>(static_cast<std::size_t>(size), self.bytes.size() - self.position);
        if (count > 0) std::memcpy(buffer, self.bytes.data() + self.position, count);
        self.position += count;
        return static_cast<std::int64_t>(count);
    }
    static std::int64_t CLAP_ABI write(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
        auto& self = *static_cast<Stream*>(stream->ctx);
        const auto* from = static_cast<const unsigned char*>(buffer);
        self.bytes.insert(self.bytes.end(), from, from + size);
        return static_cast<std::int64_t>(size);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
    FuzzedDataProvider data(bytes, size);
    require(clap_entry.init("fuzz"), "the entry initialises");
    const auto* factory = static_cast<const clap_plugin_factory_t*>(clap_entry.get_factory(CLAP_PLUGIN_FACTORY_ID));
    const clap_plugin_t* plugin = factory->create_plugin(factory, &kHost, factory->get_plugin_descriptor(factory, 0)->id);
    require(plugin && plugin->init(plugin), "an instance is made");
    const auto* params = static_cast<const clap_plugin_params_t*>(plugin->get_extension(plugin, CLAP_EXT_PARAMS));
    const auto* state = static_cast<const clap_plugin_state_t*>(plugin->get_extension(plugin, CLAP_EXT_STATE));

    const double rate = data.ConsumeBool() ? 48000.0 : data.ConsumeFloatingPointInRange(1000.0, 400000.0);
    require(plugin->activate(plugin, rate, 1, kMaxFrames) && plugin->start_processing(plugin), "it activates");
    bool historiesTame = true;
    while (data.remaining_bytes() > 0) {
        switch (data.ConsumeIntegralInRange(0, 9)) {
            case 0: {  // flushed while not processing
                const Events events(data, 0);
                plugin->stop_processing(plugin);
                params->flush(plugin, &events.list, nullptr);
                plugin->start_processing(plugin);
                break;
            }
            case 1:
                plugin->reset(plugin);
                break;
            case 2: {  // a state of any bytes; what is taken must read back the same
                Stream in{data.ConsumeBytes<unsigned char>(data.ConsumeIntegralInRange(0, 40))};
                const clap_istream_t stream{&in, Stream::read};
                const bool taken = state->load(plugin, &stream);
                Stream out;
                const clap_ostream_t saved{&out, Stream::write};
                require(state->save(plugin, &saved), "a state is saved");
                require(!taken || out.bytes == in.bytes, "a state taken is the state saved next");
                break;
            }
            case 3: {  // a value's text into a buffer of any size between guards
                const clap_id id = data.ConsumeIntegralInRange<clap_id>(0, kBands);
                const auto bits = data.ConsumeIntegral<std::uint64_t>();
                double value;
                std::memcpy(&value, &bits, sizeof value);
                const std::uint32_t capacity = data.ConsumeIntegralInRange<std::uint32_t>(0, 24);
                char buffer[8 + 24 + 8];
                std::memset(buffer, '#', sizeof buffer);
                const bool shown = params->value_to_text(plugin, id, value, buffer + 8, capacity);
                require(std::all_of(buffer, buffer + 8, [](char c) { return c == '#'; }) &&
                            std::all_of(buffer + 8 + capacity, buffer + sizeof buffer, [](char c) { return c == '#'; }),
                        "a text stays within its buffer");
                require(!shown || std::memchr(buffer + 8, '\0', capacity) != nullptr, "a text shown is terminated");
                break;
            }
            case 4: {  // any text typed back
                const std::string text = data.ConsumeRandomLengthString(40);
                double value = -1.0;
                if (params->text_to_value(plugin, data.ConsumeIntegralInRange<clap_id>(0, kBands), text.c_str(), &value))
                    require(value >= 0.0 && value <= 1.0, "a typed text gives a value within range");
                break;
            }
            case 5:
                plugin->stop_processing(plugin);
                plugin->deactivate(plugin);
                require(plugin->activate(plugin, rate, 1, kMaxFrames) && plugin->start_processing(plugin),
                        "it activates again");
                break;
            default: {
                const std::uint32_t frames = data.ConsumeIntegralInRange<std::uint32_t>(0, kMaxFrames);
                const auto count = static_cast<std::int32_t>(frames);
                const bool inPlace = data.ConsumeBool();
                GuardedChannel in[2] = {GuardedChannel(count), GuardedChannel(count)};
                GuardedChannel separate[2] = {GuardedChannel(count), GuardedChannel(count)};
                bool tameCall = true, hugeFinite = false;
                for (std::int32_t i = 0; i < count; ++i)
                    for (GuardedChannel& channel : in) {
                        const float sample = sampleFrom(data);
                        channel.data()[i] = sample;
                        tameCall = tameCall && tameSample(sample);
                        hugeFinite = hugeFinite || (!tameSample(sample) && std::isfinite(sample));
                    }
                const bool mustBeFinite = tameCall && historiesTame;
                if (hugeFinite) historiesTame = false;
                GuardedChannel* out = inPlace ? in : separate;
                float* inputs[2] = {in[0].data(), in[1].data()};
                float* outputs[2] = {out[0].data(), out[1].data()};
                const clap_audio_buffer_t input{inputs, nullptr, 2, 0, 0};
                clap_audio_buffer_t output{outputs, nullptr, 2, 0, 0};
                const Events events(data, frames);
                const clap_process_t process{-1, frames, nullptr, &input, &output, 1, 1, &events.list, nullptr};
                require(plugin->process(plugin, &process) == CLAP_PROCESS_CONTINUE, "a block is processed");
                for (int channel = 0; channel < 2; ++channel) {
                    require(in[channel].guardsIntact() && separate[channel].guardsIntact(),
                            "nothing is written outside the buffers");
                    for (std::int32_t i = 0; i < count; ++i)
                        require(!mustBeFinite || std::isfinite(out[channel].at(i)),
                                "tame input gives finite output whatever the events");
                }
            }
        }
        for (clap_id id = 0; id < kBands; ++id) {
            double value = -1.0;
            require(params->get_value(plugin, id, &value) && value >= 0.0 && value <= 1.0,
                    "every value reported is within 0..1");
        }
    }
    plugin->stop_processing(plugin);
    plugin->deactivate(plugin);
    plugin->destroy(plugin);
    clap_entry.deinit();
    return 0;
}
