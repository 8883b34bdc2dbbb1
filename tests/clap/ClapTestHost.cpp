/*
 * Loads a CLAP plug-in library through the platform's loader, checks its entry, factory and
 * descriptors, and drives one plug-in instance through its lifecycle, throwing std::runtime_error
 * with a reason on any bad answer. ClapFile owns the library handle and the entry's init and
 * deinit. The plug-in's functions live in that library, so a ClapFile has to outlive the
 * ClapInstances made from it. TestHost's record carries the TestHost itself as host_data, so the
 * static callbacks find their object. EventList keeps raw event bytes sorted by time. ClapInstance
 * enforces the order activate, startProcessing, process, stopProcessing, deactivate through its
 * flags, and saves and loads state through byte-vector streams capped per call.
 */
#include "ClapTestHost.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#if defined(_WIN32)
#include <windows.h>
#else
#include <dlfcn.h>
#endif

namespace {

// Every error path ends here, and [[noreturn]] lets callers go on after a check without returning.
[[noreturn]] void fail(const std::string& what) { throw std::runtime_error(what); }

#if defined(_WIN32)
// LoadLibraryA takes a narrow path and gives null on failure, which the ClapFile constructor
// checks.
void* openLibrary(const std::string& path) { return reinterpret_cast<void*>(LoadLibraryA(path.c_str())); }
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
// GetLastError reports only the latest failure, so this must be read straight after the failing
// call.
std::string loaderError() { return "Windows error " + std::to_string(GetLastError()); }
#else
// As Qtractor opens them.
void* openLibrary(const std::string& path) { return dlopen(path.c_str(), RTLD_LOCAL | RTLD_LAZY); }
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
// dlerror gives null when nothing has failed since its last call, hence the fallback text.
std::string loaderError() {
    const char* error = dlerror();
    return error ? error : "unknown error";
}
#endif

// --- Streams over a byte vector, moving at most `chunk` bytes a call.

struct StreamBytes {
    // Not owned: the vector belongs to save or load and must outlive the stream.
    std::vector<unsigned char>* bytes;
    std::size_t chunk;
    // The read cursor for readChunk; writeChunk only appends and never uses it.
    std::size_t position = 0;
};

// Appends at most `chunk` bytes and reports how many, so a plug-in must loop on short writes: with
// chunk 4, a 10-byte write gets 4 back and has to call again for the rest.
std::int64_t CLAP_ABI writeChunk(const clap_ostream_t* stream, const void* buffer, std::uint64_t size) {
    auto& to = *static_cast<StreamBytes*>(stream->ctx);
    // The minimum is taken in 64 bits before narrowing, so a huge request cannot wrap in size_t.
    const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(size, to.chunk));
    const auto* from = static_cast<const unsigned char*>(buffer);
    to.bytes->insert(to.bytes->end(), from, from + count);
    return static_cast<std::int64_t>(count);
}

// Copies the least of the request, the chunk and what is left. For 10 stored bytes with chunk 4,
// calls return 4, 4, 2, then 0 at the end.
std::int64_t CLAP_ABI readChunk(const clap_istream_t* stream, void* buffer, std::uint64_t size) {
    auto& from = *static_cast<StreamBytes*>(stream->ctx);
    const std::size_t count = static_cast<std::size_t>(
        std::min<std::uint64_t>({size, from.chunk, from.bytes->size() - from.position}));
    // At the end the count is 0, so the buffer is not touched.
    if (count > 0) std::memcpy(buffer, from.bytes->data() + from.position, count);
    from.position += count;
    return static_cast<std::int64_t>(count);
}

// --- Host callbacks

void CLAP_ABI nothingRequested(const clap_host_t*) {}

// Requests to clear parameter references are accepted and ignored.
void CLAP_ABI clearNothing(const clap_host_t*, clap_id, clap_param_clear_flags) {}

// --- Event lists

std::uint32_t CLAP_ABI eventCount(const clap_input_events_t* list) {
    // ctx is the owning EventList's events_ vector, so the count is its current size.
    return static_cast<std::uint32_t>(static_cast<const std::vector<std::vector<unsigned char>>*>(list->ctx)->size());
}

// An index past the end gives null rather than reading outside the vector.
const clap_event_header_t* CLAP_ABI eventAt(const clap_input_events_t* list, std::uint32_t index) {
    const auto& events = *static_cast<const std::vector<std::vector<unsigned char>>*>(list->ctx);
    // Each stored vector begins with a header because bytesOf copies the whole event struct.
    return index < events.size() ? reinterpret_cast<const clap_event_header_t*>(events[index].data()) : nullptr;
}

// Every output event the plug-in pushes is accepted and dropped.
bool CLAP_ABI discardEvent(const clap_output_events_t*, const clap_event_header_t*) { return true; }
// The context is null because discardEvent never reads it.
const clap_output_events_t kNoOutputEvents = {nullptr, discardEvent};

template <typename Event>
std::vector<unsigned char> bytesOf(const Event& event) {
    // The copy is exactly sizeof the event, matching the header's size field set by the builders.
    std::vector<unsigned char> bytes(sizeof event);
    std::memcpy(bytes.data(), &event, sizeof event);
    return bytes;
}

// Used for both value and modulation events, which share this struct and differ only in `type`.
clap_event_param_value_t paramEvent(std::uint32_t time, std::uint16_t type, clap_id id, double value) {
    clap_event_param_value_t event{};
    // The header fields are size, time, space id, type and flags, here with no flags set.
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID, type, 0};
    event.param_id = id;
    event.cookie = nullptr;
    // Qtractor addresses no voice, port or key, but does not say so with -1 either.
    event.note_id = 0;
    event.port_index = 0;
    event.channel = -1;
    event.key = -1;
    event.value = value;
    return event;
}

}  // namespace

// --- ClapFile

ClapFile::ClapFile(const std::string& path) : path_(path), handle_(openLibrary(path)) {
    // The loader's message is fetched at once, before any other call can overwrite it.
    if (!handle_) fail("cannot load " + path + ": " + loaderError());
    // A library without this exported symbol is not a CLAP file.
    entry_ = static_cast<const clap_plugin_entry_t*>(findSymbol(handle_, "clap_entry"));
    if (!entry_) {
        // A throwing constructor runs no destructor, so the handle must be closed here.
        closeLibrary(handle_);
        fail(path + " exports no clap_entry");
    }
    // A file that refuses init may not be called again, not even deinit.
    if (!clap_version_is_compatible(entry_->clap_version) || !entry_->init(path.c_str())) {
        // A refused init gets no deinit, only the unload.
        closeLibrary(handle_);
        fail(path + ": the entry's version is not 1.x or its init failed");
    }
    // The factory is asked for only after a successful init.
    factory_ = static_cast<const clap_plugin_factory_t*>(entry_->get_factory(CLAP_PLUGIN_FACTORY_ID));
    if (!factory_) {
        // init succeeded here, so deinit is due before unloading.
        entry_->deinit();
        closeLibrary(handle_);
        fail(path + " has no plug-in factory");
    }
}

// deinit runs before the unload because the entry's code lives in the library.
ClapFile::~ClapFile() {
    entry_->deinit();
    closeLibrary(handle_);
}

// The returned reference points into the plug-in's memory and stays valid only while the file is
// loaded.
const clap_plugin_descriptor_t& ClapFile::descriptor(std::uint32_t index) const {
    const clap_plugin_descriptor_t* descriptor = factory_->get_plugin_descriptor(factory_, index);
    if (!descriptor) fail(path_ + ": no descriptor for plug-in " + std::to_string(index));
    if (!clap_version_is_compatible(descriptor->clap_version)) fail(path_ + ": the descriptor's version is not 1.x");
    if (!descriptor->id || !*descriptor->id || !descriptor->name || !*descriptor->name)
        fail(path_ + ": a descriptor without an id or a name");
    // Qtractor walks the features without looking for null first.
    if (!descriptor->features) fail(path_ + ": a descriptor without features");
    // The check sits in the loop body, so it fires only when features[256] is not null. A list of
    // up to 256 entries passes, and a 257th entry throws.
    for (std::size_t feature = 0; descriptor->features[feature]; ++feature)
        if (feature == 256) fail(path_ + ": the features list has no end");
    return *descriptor;
}

// --- TestHost

TestHost::TestHost(bool withExtensions)
    : record_{CLAP_VERSION,     this,    "sixband test host", "sixband developers", "", "1",
              extension,        nothingRequested, nothingRequested, nothingRequested},
      withExtensions_(withExtensions) {}

// Only rescans carrying the values flag are counted; other flags are ignored.
void CLAP_ABI TestHost::rescan(const clap_host_t* host, clap_param_rescan_flags flags) {
    if (flags & CLAP_PARAM_RESCAN_VALUES) ++self(host).valueRescans_;
}

void CLAP_ABI TestHost::log(const clap_host_t* host, clap_log_severity severity, const char* message) {
    // Each entry reads "severity: message", with a null message logged as "(null)".
    self(host).log_.push_back(std::to_string(severity) + ": " + (message ? message : "(null)"));
}

// These tables are shared by all hosts, whose callbacks tell hosts apart by host_data.
const clap_host_params_t TestHost::kParams = {rescan, clearNothing, nothingRequested};
const clap_host_log_t TestHost::kLog = {log};

// Gives null when extensions are off, when the id is null, and for any id other than params and
// log.
const void* CLAP_ABI TestHost::extension(const clap_host_t* host, const char* id) {
    if (!self(host).withExtensions_ || id == nullptr) return nullptr;
    if (std::strcmp(id, CLAP_EXT_PARAMS) == 0) return &kParams;
    if (std::strcmp(id, CLAP_EXT_LOG) == 0) return &kLog;
    return nullptr;
}

// --- EventList

EventList::EventList() : list_{&events_, eventCount, eventAt} {}

// Inserts before the first stored event with a later time, so equal times keep their order of
// adding. With times 0, 5, 5, a new 5 goes after both 5s, while a 3 goes between 0 and 5.
void EventList::add(std::uint32_t time, std::vector<unsigned char> event) {
    const auto after = std::find_if(events_.begin(), events_.end(), [time](const std::vector<unsigned char>& e) {
        return reinterpret_cast<const clap_event_header_t*>(e.data())->time > time;
    });
    events_.insert(after, std::move(event));
}

void EventList::value(std::uint32_t time, clap_id id, double value) {
    add(time, bytesOf(paramEvent(time, CLAP_EVENT_PARAM_VALUE, id, value)));
}

void EventList::valueInOtherSpace(std::uint32_t time, clap_id id, double value) {
    clap_event_param_value_t event = paramEvent(time, CLAP_EVENT_PARAM_VALUE, id, value);
    // A space id that differs from the core one, which the plug-in should not treat as its own
    // parameter event.
    event.header.space_id = 1;
    add(time, bytesOf(event));
}

void EventList::modulation(std::uint32_t time, clap_id id, double amount) {
    add(time, bytesOf(paramEvent(time, CLAP_EVENT_PARAM_MOD, id, amount)));
}

void EventList::gesture(std::uint32_t time, clap_id id, bool begin) {
    // Zero-initialised, so the fields not set below go out as zero.
    clap_event_param_gesture_t event{};
    event.header = {sizeof event, time, CLAP_CORE_EVENT_SPACE_ID,
                    begin ? CLAP_EVENT_PARAM_GESTURE_BEGIN : CLAP_EVENT_PARAM_GESTURE_END, 0};
    event.param_id = id;
    add(time, bytesOf(event));
}

// --- ClapInstance

ClapInstance::ClapInstance(const ClapFile& file, const TestHost& host, std::uint32_t index) {
    // The descriptor is checked first, so a bad one throws before any instance exists.
    const clap_plugin_descriptor_t& descriptor = file.descriptor(index);
    plugin_ = file.factory().create_plugin(&file.factory(), host.record(), descriptor.id);
    if (!plugin_) fail(file.path() + ": create_plugin(" + descriptor.id + ") returned null");
    // The plug-in must report the same id the factory was asked for.
    if (!plugin_->desc || std::strcmp(plugin_->desc->id, descriptor.id) != 0) {
        // No destructor runs for a throwing constructor, so the instance is destroyed here.
        plugin_->destroy(plugin_);
        fail(file.path() + ": the plug-in's descriptor is not the factory's");
    }
    if (!plugin_->init(plugin_)) {
        plugin_->destroy(plugin_);
        fail(file.path() + ": the plug-in's init failed");
    }
    // Both extensions may be null; each use checks for that, except paramCount.
    params_ = extension<clap_plugin_params_t>(CLAP_EXT_PARAMS);
    state_ = extension<clap_plugin_state_t>(CLAP_EXT_STATE);
}

ClapInstance::~ClapInstance() {
    // Stops before deactivating, because deactivate throws while processing.
    if (processing_) stopProcessing();
    if (active_) deactivate();
    plugin_->destroy(plugin_);
}

// steadyTime_ restarts at 0 on each activation, and maxFrames_ bounds later blocks.
void ClapInstance::activate(double rate, std::uint32_t minFrames, std::uint32_t maxFrames) {
    if (active_) fail("activate() on an active plug-in");
    if (!plugin_->activate(plugin_, rate, minFrames, maxFrames)) fail("the plug-in's activate failed");
    rate_ = rate;
    minFrames_ = minFrames;
    maxFrames_ = maxFrames;
    active_ = true;
    steadyTime_ = 0;
}

void ClapInstance::deactivate() {
    if (processing_) fail("deactivate() while processing");
    // Deactivating an inactive instance is a no-op for the plug-in but still clears the flag.
    if (active_) plugin_->deactivate(plugin_);
    active_ = false;
}

void ClapInstance::startProcessing() {
    if (!active_ || processing_) fail("start_processing() on a plug-in not active, or already processing");
    if (!plugin_->start_processing(plugin_)) fail("the plug-in's start_processing failed");
    processing_ = true;
}

void ClapInstance::stopProcessing() {
    // Repeated calls are harmless: the plug-in hears only the first.
    if (processing_) plugin_->stop_processing(plugin_);
    processing_ = false;
}

clap_process_status ClapInstance::process(const std::vector<float*>& in, const std::vector<float*>& out,
                                          std::uint32_t frames, const EventList& events) {
    if (!processing_) fail("process() before start_processing()");
    // Zero frames pass; anything above the activated maximum throws.
    if (frames > maxFrames_) fail("a block of " + std::to_string(frames) + " frames, above the activated maximum");
    // Copied, since a plug-in is handed non-const channel arrays; no allocation, for the benchmark.
    float* inputs[8];
    float* outputs[8];
    // The fixed arrays hold at most 8 channels a side; more throws before any copy.
    if (in.size() > std::size(inputs) || out.size() > std::size(outputs)) fail("more channels than the test host has");
    std::copy(in.begin(), in.end(), inputs);
    std::copy(out.begin(), out.end(), outputs);
    // Only 32-bit data is passed, with no constant mask and no latency.
    const clap_audio_buffer_t input{inputs, nullptr, static_cast<std::uint32_t>(in.size()), 0, 0};
    clap_audio_buffer_t output{outputs, nullptr, static_cast<std::uint32_t>(out.size()), 0, 0};
    // One input and one output buffer; steady time is the block's first frame.
    const clap_process_t process{steadyTime_, frames,         nullptr, &input, &output, 1, 1,
                                 events.list(), &kNoOutputEvents};
    // Advanced before the call, so a plug-in error still moves time on; 512-frame blocks get times
    // 0, 512, 1024.
    steadyTime_ += frames;
    return plugin_->process(plugin_, &process);
}

void ClapInstance::flush(const EventList& events) {
    // Flushing is allowed only outside processing.
    if (processing_) fail("flush() while processing");
    // Silently skipped when the plug-in has no params extension or no flush.
    if (params_ && params_->flush) params_->flush(plugin_, events.list(), &kNoOutputEvents);
}

clap_param_info_t ClapInstance::paramInfo(std::uint32_t index) const {
    clap_param_info_t info{};
    // A missing extension and a declined index both throw.
    if (!params_ || !params_->get_info(plugin_, index, &info)) fail("no info for parameter " + std::to_string(index));
    return info;
}

double ClapInstance::value(clap_id id) const {
    double value = 0.0;
    if (!params_ || !params_->get_value(plugin_, id, &value)) fail("no value for parameter " + std::to_string(id));
    return value;
}

bool ClapInstance::text(clap_id id, double value, std::string& text) const {
    char buffer[256];  // what Qtractor hands over
    // The '#' fill means a plug-in that writes no terminator leaves no NUL for memchr to find.
    std::memset(buffer, '#', sizeof buffer);
    if (!params_ || !params_->value_to_text(plugin_, id, value, buffer, sizeof buffer)) return false;
    if (!std::memchr(buffer, '\0', sizeof buffer)) fail("value_to_text left its text unterminated");
    text = buffer;
    return true;
}

bool ClapInstance::valueOf(clap_id id, const std::string& text, double& value) const {
    // Gives false when there is no params extension, without throwing.
    return params_ && params_->text_to_value(plugin_, id, text.c_str(), &value);
}

std::vector<unsigned char> ClapInstance::save(std::size_t chunk) const {
    std::vector<unsigned char> bytes;
    StreamBytes to{&bytes, chunk};
    const clap_ostream_t stream{&to, writeChunk};
    // A missing state extension and a failed save both throw; otherwise the bytes gathered are
    // returned.
    if (!state_ || !state_->save(plugin_, &stream)) fail("the plug-in's state save failed");
    return bytes;
}

bool ClapInstance::load(const std::vector<unsigned char>& bytes, std::size_t chunk) {
    // Read from a copy, because StreamBytes holds a non-const pointer; reading starts at position
    // 0.
    std::vector<unsigned char> copy = bytes;
    StreamBytes from{&copy, chunk};
    const clap_istream_t stream{&from, readChunk};
    // Gives false when there is no state extension, or when the load fails.
    return state_ && state_->load(plugin_, &stream);
}
