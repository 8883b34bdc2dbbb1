/*
 * Gives a ClapEqualiser's members the C entry points a CLAP host calls: the plug-in record's
 * functions and the audio-ports, params, state, latency and tail tables. Each callback gets the
 * instance back from the record's plugin_data and forwards to it. The band values live in atomics
 * that parameter events and state loads write. The hosted equaliser exists only between activate
 * and deactivate, and it is brought to those values at each process and flush call and at each
 * event. Within process, audio runs in pieces between event times, so each change starts at its
 * own frame.
 */
#include "ClapEqualiser.h"

#include "ClapState.h"
#include "plugin/HostEntry.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

// Every callback goes through here: the constructor puts `this` in the record's plugin_data, so
// the record pointer a host passes leads back to its instance.
ClapEqualiser& self(const clap_plugin_t* plugin) { return *static_cast<ClapEqualiser*>(plugin->plugin_data); }

// --- The plug-in record's functions

SIXBAND_HOST_ENTRY bool CLAP_ABI pluginInit(const clap_plugin_t* plugin) { return self(plugin).init(); }

SIXBAND_HOST_ENTRY void CLAP_ABI pluginDestroy(const clap_plugin_t* plugin) {
    // The factory made the instance with malloc and construct_at, so it is ended the same way: the
    // destructor first, then free on the same address.
    ClapEqualiser* instance = &self(plugin);
    std::destroy_at(instance);
    std::free(instance);
}

SIXBAND_HOST_ENTRY bool CLAP_ABI pluginActivate(const clap_plugin_t* plugin, double rate, std::uint32_t,
                                                std::uint32_t) {
    // Only the rate is used; the host's minimum and maximum frame counts are not kept.
    return self(plugin).activate(rate);
}

SIXBAND_HOST_ENTRY void CLAP_ABI pluginDeactivate(const clap_plugin_t* plugin) { self(plugin).deactivate(); }
// Starting and stopping processing need nothing: the equaliser is built in activate and cleared by
// reset.
SIXBAND_HOST_ENTRY bool CLAP_ABI pluginStartProcessing(const clap_plugin_t*) { return true; }
SIXBAND_HOST_ENTRY void CLAP_ABI pluginStopProcessing(const clap_plugin_t*) {}
SIXBAND_HOST_ENTRY void CLAP_ABI pluginReset(const clap_plugin_t* plugin) { self(plugin).reset(); }

SIXBAND_HOST_ENTRY clap_process_status CLAP_ABI pluginProcess(const clap_plugin_t* plugin,
                                                              const clap_process_t* process) {
    // A null process block is answered with an error rather than dereferenced.
    return process ? self(plugin).process(*process) : CLAP_PROCESS_ERROR;
}

SIXBAND_HOST_ENTRY void CLAP_ABI pluginOnMainThread(const clap_plugin_t*) {}

// --- Audio ports: one stereo pair

SIXBAND_HOST_ENTRY std::uint32_t CLAP_ABI audioPortCount(const clap_plugin_t*, bool) { return 1; }

SIXBAND_HOST_ENTRY bool CLAP_ABI audioPortInfo(const clap_plugin_t*, std::uint32_t index, bool isInput,
                                               clap_audio_port_info_t* info) {
    // Each direction has only port 0, so any other index, or no info to fill, is refused.
    if (index != 0 || info == nullptr) return false;
    *info = {};
    info->id = 0;
    std::strcpy(info->name, isInput ? "Stereo in" : "Stereo out");
    info->flags = CLAP_AUDIO_PORT_IS_MAIN;
    // Two channels are declared, which is what stereoChannels below requires of the buffers the
    // host passes.
    info->channel_count = 2;
    info->port_type = CLAP_PORT_STEREO;
    // Each frame's two inputs are read before its outputs are written, so one buffer may be both.
    info->in_place_pair = 0;
    return true;
}

const clap_plugin_audio_ports_t kAudioPorts = {audioPortCount, audioPortInfo};

// --- Parameters

SIXBAND_HOST_ENTRY std::uint32_t CLAP_ABI paramCount(const clap_plugin_t*) { return ClapEqualiser::kBands; }

SIXBAND_HOST_ENTRY bool CLAP_ABI paramInfo(const clap_plugin_t* plugin, std::uint32_t index,
                                           clap_param_info_t* info) {
    // A null info is refused here; an index past the bands is refused by describe.
    return info != nullptr && self(plugin).describe(index, *info);
}

SIXBAND_HOST_ENTRY bool CLAP_ABI paramValue(const clap_plugin_t* plugin, clap_id id, double* value) {
    return value != nullptr && self(plugin).value(id, *value);
}

// There is no null check here because ClapParameters::valueToText itself refuses a null text or a
// zero capacity.
SIXBAND_HOST_ENTRY bool CLAP_ABI paramValueToText(const clap_plugin_t* plugin, clap_id id, double value,
                                                  char* text, std::uint32_t capacity) {
    return self(plugin).valueToText(id, value, text, capacity);
}

SIXBAND_HOST_ENTRY bool CLAP_ABI paramTextToValue(const clap_plugin_t* plugin, clap_id id, const char* text,
                                                  double* value) {
    // Only the output pointer is checked here; ClapParameters::textToValue refuses a null text.
    return value != nullptr && self(plugin).textToValue(id, text, *value);
}

SIXBAND_HOST_ENTRY void CLAP_ABI paramFlush(const clap_plugin_t* plugin, const clap_input_events_t* in,
                                            const clap_output_events_t*) {
    // The output events are not used: flush only takes changes in.
    self(plugin).flush(in);
}

const clap_plugin_params_t kParams = {paramCount, paramInfo, paramValue, paramValueToText, paramTextToValue,
                                      paramFlush};

// --- State, latency, tail

SIXBAND_HOST_ENTRY bool CLAP_ABI stateSave(const clap_plugin_t* plugin, const clap_ostream_t* stream) {
    return stream != nullptr && self(plugin).save(*stream);
}

SIXBAND_HOST_ENTRY bool CLAP_ABI stateLoad(const clap_plugin_t* plugin, const clap_istream_t* stream) {
    return stream != nullptr && self(plugin).load(*stream);
}

const clap_plugin_state_t kState = {stateSave, stateLoad};

// No latency, and no tail for a host to wait for: what rings on after the input stops is the
// band-pass sections' decay, and process() asks to go on being called in any case.
SIXBAND_HOST_ENTRY std::uint32_t CLAP_ABI noFrames(const clap_plugin_t*) { return 0; }
// Latency and tail share one function, so both answer zero frames.
const clap_plugin_latency_t kLatency = {noFrames};
const clap_plugin_tail_t kTail = {noFrames};

SIXBAND_HOST_ENTRY const void* CLAP_ABI pluginExtension(const clap_plugin_t*, const char* id) {
    // A null or unknown id gives null, which tells the host that extension is not offered.
    if (id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_AUDIO_PORTS) == 0) return &kAudioPorts;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_STATE) == 0) return &kState;
    if (std::strcmp(id, CLAP_EXT_LATENCY) == 0) return &kLatency;
    if (std::strcmp(id, CLAP_EXT_TAIL) == 0) return &kTail;
    return nullptr;
}

// The stereo pair of a port, or false where the host passed none to use.
bool stereoChannels(const clap_audio_buffer_t* buffers, std::uint32_t count, float* (&channels)[2]) {
    // Only the first buffer of the list is used, and it needs 32-bit data with two channel
    // pointers; a port given with 64-bit data alone (data32 null) fails here.
    if (buffers == nullptr || count == 0 || buffers[0].channel_count < 2 || buffers[0].data32 == nullptr) return false;
    channels[0] = buffers[0].data32[0];
    channels[1] = buffers[0].data32[1];
    return channels[0] != nullptr && channels[1] != nullptr;
}

}  // namespace

// record_ holds the descriptor, `this` as plugin_data, and the functions above in clap_plugin_t's
// order; host_ is a reference to the host's record, not a copy of it.
ClapEqualiser::ClapEqualiser(const clap_plugin_descriptor_t& descriptor, const clap_host_t& host)
    : record_{&descriptor,       this,          pluginInit,           pluginDestroy,
              pluginActivate,    pluginDeactivate, pluginStartProcessing, pluginStopProcessing,
              pluginReset,       pluginProcess, pluginExtension,      pluginOnMainThread},
      host_(host) {
    // Every band starts at the module's default, so a save or a text asked for before any event
    // still has a value to use.
    for (std::uint32_t band = 0; band < kBands; ++band)
        values_[band].store(SixBandEqualiser::defaultParam(static_cast<std::int32_t>(band)), std::memory_order_relaxed);
}

// The host's extensions may be asked for from here on, not while the plug-in was being created.
bool ClapEqualiser::init() {
    // A host may leave get_extension null; hostParams_ then stays null and load skips the rescan.
    if (host_.get_extension)
        hostParams_ = static_cast<const clap_host_params_t*>(host_.get_extension(&host_, CLAP_EXT_PARAMS));
    return true;
}

bool ClapEqualiser::activate(double rate) {
    // A zero, negative, infinite or NaN rate is refused before any equaliser is made.
    if (!(std::isfinite(rate) && rate > 0.0)) return false;
    // emplace builds a new equaliser for this rate and destroys any earlier one.
    equaliser_.emplace(rate);
    // From here on the texts are taken at the rate the audio runs at.
    parameters_.setRate(rate);
    // The new equaliser is set to the current values before it sees any block.
    followValues();
    return true;
}

void ClapEqualiser::reset() {
    // While inactive there is nothing to clear.
    if (equaliser_) equaliser_->reset();
}

void ClapEqualiser::settings(float (&values)[kBands]) const {
    // Each load is atomic, but the set is not read as one, so a snapshot taken during a change can
    // mix values from before and after it.
    for (std::uint32_t band = 0; band < kBands; ++band) values[band] = values_[band].load(std::memory_order_relaxed);
}

void ClapEqualiser::followValues() {
    // Every caller makes sure equaliser_ is engaged first (activate after emplace, process and
    // flush after a check), because it is dereferenced unchecked here.
    for (std::uint32_t band = 0; band < kBands; ++band)
        equaliser_->setControl(static_cast<int>(band), values_[band].load(std::memory_order_relaxed));
}

void ClapEqualiser::apply(const clap_event_header_t& event) {
    // Events of other spaces or types, and any shorter than a parameter-value event, are skipped,
    // so the cast below reads only within the event.
    if (event.space_id != CLAP_CORE_EVENT_SPACE_ID || event.type != CLAP_EVENT_PARAM_VALUE ||
        event.size < sizeof(clap_event_param_value_t))
        return;
    const auto& change = reinterpret_cast<const clap_event_param_value_t&>(event);
    // Ids are the band indices 0 to kBands - 1; any other id is ignored.
    if (change.param_id >= kBands) return;
    const int band = static_cast<int>(change.param_id);
    // values_ and the equaliser both get the value after withinRange, so later saves and texts
    // show what the audio uses.
    const float value = HostedEqualiser::withinRange(band, change.value);
    values_[band].store(value, std::memory_order_relaxed);
    // When inactive only values_ changes; activate takes it up.
    if (equaliser_) equaliser_->setControl(band, value);
}

// Events split the block at their frames, so that each change starts where the host put it.
clap_process_status ClapEqualiser::process(const clap_process_t& process) {
    // Processing without an activation is an error.
    if (!equaliser_) return CLAP_PROCESS_ERROR;
    // Whatever moved values_ since the last block, such as a state load, is taken up before this
    // block's events.
    followValues();
    float* inputs[2] = {};
    float* outputs[2] = {};
    const std::uint32_t frames = process.frames_count;
    // A zero-frame block needs no buffers, so it counts as audio and only its events are applied;
    // otherwise both the inputs and the outputs need a stereo pair.
    const bool audio = frames == 0 || (stereoChannels(process.audio_inputs, process.audio_inputs_count, inputs) &&
                                       stereoChannels(process.audio_outputs, process.audio_outputs_count, outputs));
    std::uint32_t done = 0;
    // Runs frames from `done` up to `end`, with both channel pointers offset. With events at 0 and
    // 128 in a 256-frame block, the first event's runTo(0) does nothing, then 0..128 runs, then
    // 128..256 runs, each event's change coming between.
    auto runTo = [&](std::uint32_t end) {
        // Without buffers no audio runs, but events are still applied, so the values stay current.
        if (!audio || end <= done) return;
        float* in[2] = {inputs[0] + done, inputs[1] + done};
        float* out[2] = {outputs[0] + done, outputs[1] + done};
        equaliser_->process(in, out, end - done);
        done = end;
    };
    // A list without size or get is treated as empty.
    if (const clap_input_events_t* events = process.in_events; events && events->size && events->get) {
        const std::uint32_t count = events->size(events);
        for (std::uint32_t index = 0; index < count; ++index) {
            const clap_event_header_t* event = events->get(events, index);
            if (event == nullptr) continue;
            // An event past the block's end applies at its end; one before an earlier one's, at once.
            runTo(std::min(event->time, frames));
            apply(*event);
        }
    }
    // The frames after the last event.
    runTo(frames);
    // The outputs were written, so none of their channels is marked constant.
    if (audio && frames > 0) process.audio_outputs[0].constant_mask = 0;
    // CONTINUE is the only success status returned, so the host goes on calling even on silent
    // input.
    return audio ? CLAP_PROCESS_CONTINUE : CLAP_PROCESS_ERROR;
}

bool ClapEqualiser::value(clap_id id, double& value) const {
    if (id >= kBands) return false;
    value = values_[id].load(std::memory_order_relaxed);
    return true;
}

// The other bands' current values are needed because the text is the whole chain's gain at this
// band's frequency.
bool ClapEqualiser::valueToText(clap_id id, double value, char* text, std::uint32_t capacity) const {
    float values[kBands];
    settings(values);
    return parameters_.valueToText(id, value, values, text, capacity);
}

// The value found depends on the other bands too, as with valueToText.
bool ClapEqualiser::textToValue(clap_id id, const char* text, double& value) const {
    float values[kBands];
    settings(values);
    return parameters_.textToValue(id, text, values, value);
}

// On the audio thread while active, where the equaliser takes the changes at once; on the main
// thread otherwise, where there is only `values_` to change.
void ClapEqualiser::flush(const clap_input_events_t* events) {
    if (equaliser_) followValues();
    if (events == nullptr || events->size == nullptr || events->get == nullptr) return;
    const std::uint32_t count = events->size(events);
    for (std::uint32_t index = 0; index < count; ++index)
        if (const clap_event_header_t* event = events->get(events, index)) apply(*event);
}

bool ClapEqualiser::save(const clap_ostream_t& stream) const {
    // A stream without a write function is refused.
    if (stream.write == nullptr) return false;
    float values[kBands];
    settings(values);
    const StateBytes bytes = encodeState(values);
    return writeAll(stream, bytes.data(), bytes.size());
}

// The audio thread takes the loaded values up at its next block; the host is told they moved.
bool ClapEqualiser::load(const clap_istream_t& stream) {
    if (stream.read == nullptr) return false;
    unsigned char bytes[kStateBytes + 1];  // one more, to tell a longer stream from this state
    // size is empty when the stream failed. A stream longer than the state fills all kStateBytes +
    // 1 bytes, and decodeState's exact-size check then refuses it.
    const auto size = readUpTo(stream, bytes, sizeof bytes);
    const auto values = size ? decodeState(bytes, *size) : std::nullopt;
    if (!values) return false;
    // The values are stored only after the whole state has decoded, so a refused state leaves the
    // current ones untouched.
    for (std::uint32_t band = 0; band < kBands; ++band) values_[band].store((*values)[band], std::memory_order_relaxed);
    // The host is told to read the values again, since they changed without any parameter event.
    if (hostParams_ && hostParams_->rescan) hostParams_->rescan(&host_, CLAP_PARAM_RESCAN_VALUES);
    return true;
}
