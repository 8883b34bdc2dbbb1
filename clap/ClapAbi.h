// The CLAP plug-in interface, version 1.2.10, as far as a stereo effect and a small host use it:
// the entry, the plug-in factory, the host and plug-in records, processing and events, and the
// audio-ports, params, state, latency and tail extensions.
//
// Hosts and plug-ins meet through these layouts alone, so they are checked field by field at
// compile time at the end of this header, for x86-64, 32-bit Windows and 32-bit Linux (where
// 64-bit scalars inside structs are aligned to 4, the only difference between the two 32-bit forms).
#pragma once

#include <cstddef>
#include <cstdint>

// Every function of the interface uses the C convention; 32-bit Windows says so explicitly, since
// compilers there can be told to default to another.
#if defined(_WIN32) && !defined(_WIN64)
#define CLAP_ABI __cdecl
#else
#define CLAP_ABI
#endif

extern "C" {

// Three 32-bit fields with no padding, 12 bytes on every target. It leads the entry, descriptor
// and host records, so on x86-64 their first pointer is padded out to offset 16, and on the 32-bit
// targets it sits right at 12.
struct clap_version_t {
    std::uint32_t major;
    std::uint32_t minor;
    std::uint32_t revision;
};

// Its major of 1 passes clap_version_is_compatible below.
inline constexpr clap_version_t CLAP_VERSION = {1, 2, 10};

// Minor and revision are never compared: every 1.x is compatible with every other.
constexpr bool clap_version_is_compatible(clap_version_t version) { return version.major >= 1; }

using clap_id = std::uint32_t;
inline constexpr clap_id CLAP_INVALID_ID = UINT32_MAX;
// Fixed char-array lengths inside clap_audio_port_info_t and clap_param_info_t. They set every
// offset after those arrays; for example, a parameter's name at 16 plus 256 puts module at 272 on
// x86-64.
inline constexpr std::size_t CLAP_NAME_SIZE = 256;
inline constexpr std::size_t CLAP_PATH_SIZE = 1024;

// --- Entry and factory

struct clap_plugin_entry_t {
    clap_version_t clap_version;
    // The three function pointers follow the 12-byte version: at 16, 24 and 32 on x86-64 (40 bytes
    // in all), and at 12, 16 and 20 on the 32-bit targets (24 bytes).
    bool(CLAP_ABI* init)(const char* plugin_path);
    void(CLAP_ABI* deinit)();
    // The result is untyped, so the id passed in decides which record layout the pointer is read
    // as.
    const void*(CLAP_ABI* get_factory)(const char* factory_id);
};

// The id under which get_factory hands out a clap_plugin_factory_t.
inline constexpr char CLAP_PLUGIN_FACTORY_ID[] = "clap.plugin-factory";

struct clap_plugin_descriptor_t {
    clap_version_t clap_version;
    const char* id;
    const char* name;
    const char* vendor;
    const char* url;
    const char* manual_url;
    const char* support_url;
    const char* version;
    const char* description;
    const char* const* features;  // ended by a null pointer
};

// Declared ahead because the factory's create_plugin names both records before they are defined.
struct clap_host_t;
struct clap_plugin_t;

// Each function takes the factory record itself as its first argument, so an implementation
// reaches its own data through that pointer.
struct clap_plugin_factory_t {
    std::uint32_t(CLAP_ABI* get_plugin_count)(const clap_plugin_factory_t* factory);
    const clap_plugin_descriptor_t*(CLAP_ABI* get_plugin_descriptor)(const clap_plugin_factory_t* factory,
                                                                     std::uint32_t index);
    const clap_plugin_t*(CLAP_ABI* create_plugin)(const clap_plugin_factory_t* factory, const clap_host_t* host,
                                                  const char* plugin_id);
};

// --- Host and plug-in records

struct clap_host_t {
    clap_version_t clap_version;
    // Every host callback below receives the host record, which is how the callback gets back to
    // host_data.
    void* host_data;
    const char* name;
    const char* vendor;
    const char* url;
    const char* version;
    const void*(CLAP_ABI* get_extension)(const clap_host_t* host, const char* extension_id);
    void(CLAP_ABI* request_restart)(const clap_host_t* host);
    void(CLAP_ABI* request_process)(const clap_host_t* host);
    void(CLAP_ABI* request_callback)(const clap_host_t* host);
};

// Declared ahead for clap_plugin_t::process, which comes before the definition.
struct clap_process_t;

using clap_process_status = std::int32_t;
// Zero is the error status, so a zero-filled status reads as an error.
enum : clap_process_status {
    CLAP_PROCESS_ERROR = 0,
    CLAP_PROCESS_CONTINUE = 1,
    CLAP_PROCESS_CONTINUE_IF_NOT_QUIET = 2,
    CLAP_PROCESS_TAIL = 3,
    CLAP_PROCESS_SLEEP = 4,
};

// Every member is a pointer, so a member's offset is its index times the pointer size. For
// example, process, the tenth member, is at 72 or 36.
struct clap_plugin_t {
    const clap_plugin_descriptor_t* desc;
    void* plugin_data;
    bool(CLAP_ABI* init)(const clap_plugin_t* plugin);
    void(CLAP_ABI* destroy)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* activate)(const clap_plugin_t* plugin, double sample_rate, std::uint32_t min_frames_count,
                             std::uint32_t max_frames_count);
    void(CLAP_ABI* deactivate)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* start_processing)(const clap_plugin_t* plugin);
    void(CLAP_ABI* stop_processing)(const clap_plugin_t* plugin);
    void(CLAP_ABI* reset)(const clap_plugin_t* plugin);
    clap_process_status(CLAP_ABI* process)(const clap_plugin_t* plugin, const clap_process_t* process);
    const void*(CLAP_ABI* get_extension)(const clap_plugin_t* plugin, const char* id);
    void(CLAP_ABI* on_main_thread)(const clap_plugin_t* plugin);
};

// --- Events

struct clap_event_header_t {
    std::uint32_t size;  // of the whole event, header included
    std::uint32_t time;  // frame offset within the block
    // Two 16-bit fields share one 4-byte slot at offsets 8 and 10. The header holds no pointers,
    // so it is 16 bytes on every target.
    std::uint16_t space_id;
    std::uint16_t type;  // meaningful only within its space
    std::uint32_t flags;
};

// Space 0 is the one in which the type values below are read.
inline constexpr std::uint16_t CLAP_CORE_EVENT_SPACE_ID = 0;

// Numbered consecutively from 0, one type per event kind of the core space.
enum : std::uint16_t {
    CLAP_EVENT_NOTE_ON = 0,
    CLAP_EVENT_NOTE_OFF = 1,
    CLAP_EVENT_NOTE_CHOKE = 2,
    CLAP_EVENT_NOTE_END = 3,
    CLAP_EVENT_NOTE_EXPRESSION = 4,
    CLAP_EVENT_PARAM_VALUE = 5,
    CLAP_EVENT_PARAM_MOD = 6,
    CLAP_EVENT_PARAM_GESTURE_BEGIN = 7,
    CLAP_EVENT_PARAM_GESTURE_END = 8,
    CLAP_EVENT_TRANSPORT = 9,
    CLAP_EVENT_MIDI = 10,
    CLAP_EVENT_MIDI_SYSEX = 11,
    CLAP_EVENT_MIDI2 = 12,
};

// Single bits, so an event's flags field can carry both at once.
enum : std::uint32_t {
    CLAP_EVENT_IS_LIVE = 1u << 0,
    CLAP_EVENT_DONT_RECORD = 1u << 1,
};

// The header is embedded first, so a pointer to this event can be read as a pointer to its header.
// Its size field then tells a reader how far the whole event runs.
struct clap_event_param_value_t {
    clap_event_header_t header;
    clap_id param_id;
    void* cookie;
    std::int32_t note_id;
    std::int16_t port_index;
    std::int16_t channel;
    std::int16_t key;
    double value;  // plain, in the units of the parameter's range
};

// Header plus one 32-bit id and no pointers: 20 bytes on every target.
struct clap_event_param_gesture_t {
    clap_event_header_t header;
    clap_id param_id;
};

// The list's functions get the list back as their first argument and reach their data through ctx.
// get takes an index, which a caller keeps below what size returns.
struct clap_input_events_t {
    void* ctx;
    std::uint32_t(CLAP_ABI* size)(const clap_input_events_t* list);
    const clap_event_header_t*(CLAP_ABI* get)(const clap_input_events_t* list, std::uint32_t index);
};

struct clap_output_events_t {
    void* ctx;
    // The push can be refused; the bool result reports whether the event was taken.
    bool(CLAP_ABI* try_push)(const clap_output_events_t* list, const clap_event_header_t* event);
};

// --- Processing

struct clap_event_transport_t;  // tempo and positions, which an equaliser never reads

// There is one pointer per channel in data32 or data64, as many as channel_count. Each bit of the
// 64-bit constant_mask belongs to one channel.
struct clap_audio_buffer_t {
    float** data32;
    double** data64;
    std::uint32_t channel_count;
    std::uint32_t latency;
    std::uint64_t constant_mask;
};

struct clap_process_t {
    std::int64_t steady_time;
    std::uint32_t frames_count;
    const clap_event_transport_t* transport;
    // Inputs are read-only and outputs writable. The two counts further down give how many buffers
    // each array holds.
    const clap_audio_buffer_t* audio_inputs;
    clap_audio_buffer_t* audio_outputs;
    std::uint32_t audio_inputs_count;
    std::uint32_t audio_outputs_count;
    const clap_input_events_t* in_events;
    const clap_output_events_t* out_events;
};

// --- Extensions

inline constexpr char CLAP_EXT_AUDIO_PORTS[] = "clap.audio-ports";
inline constexpr char CLAP_EXT_PARAMS[] = "clap.params";
inline constexpr char CLAP_EXT_STATE[] = "clap.state";
inline constexpr char CLAP_EXT_LATENCY[] = "clap.latency";
inline constexpr char CLAP_EXT_TAIL[] = "clap.tail";
inline constexpr char CLAP_EXT_LOG[] = "clap.log";
inline constexpr char CLAP_EXT_THREAD_CHECK[] = "clap.thread-check";

// Values for the port_type field of clap_audio_port_info_t.
inline constexpr char CLAP_PORT_MONO[] = "mono";
inline constexpr char CLAP_PORT_STEREO[] = "stereo";

// Bit flags combined by OR in clap_audio_port_info_t::flags.
enum : std::uint32_t {
    CLAP_AUDIO_PORT_IS_MAIN = 1u << 0,
    CLAP_AUDIO_PORT_SUPPORTS_64BITS = 1u << 1,
    CLAP_AUDIO_PORT_PREFERS_64BITS = 1u << 2,
    CLAP_AUDIO_PORT_REQUIRES_COMMON_SAMPLE_SIZE = 1u << 3,
};

struct clap_audio_port_info_t {
    clap_id id;
    char name[CLAP_NAME_SIZE];
    std::uint32_t flags;
    std::uint32_t channel_count;
    const char* port_type;
    clap_id in_place_pair;
};

struct clap_plugin_audio_ports_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin, bool is_input);
    bool(CLAP_ABI* get)(const clap_plugin_t* plugin, std::uint32_t index, bool is_input,
                        clap_audio_port_info_t* info);
};

using clap_param_info_flags = std::uint32_t;
// The bits are not contiguous: 0 to 5, then 10, 15 and 16. Values must come from these names, not
// from counting.
enum : clap_param_info_flags {
    CLAP_PARAM_IS_STEPPED = 1u << 0,
    CLAP_PARAM_IS_PERIODIC = 1u << 1,
    CLAP_PARAM_IS_HIDDEN = 1u << 2,
    CLAP_PARAM_IS_READONLY = 1u << 3,
    CLAP_PARAM_IS_BYPASS = 1u << 4,
    CLAP_PARAM_IS_AUTOMATABLE = 1u << 5,
    CLAP_PARAM_IS_MODULATABLE = 1u << 10,
    CLAP_PARAM_REQUIRES_PROCESS = 1u << 15,
    CLAP_PARAM_IS_ENUM = 1u << 16,
};

struct clap_param_info_t {
    clap_id id;
    clap_param_info_flags flags;
    void* cookie;
    char name[CLAP_NAME_SIZE];
    char module[CLAP_PATH_SIZE];
    double min_value;
    double max_value;
    double default_value;
};

struct clap_plugin_params_t {
    std::uint32_t(CLAP_ABI* count)(const clap_plugin_t* plugin);
    bool(CLAP_ABI* get_info)(const clap_plugin_t* plugin, std::uint32_t param_index, clap_param_info_t* param_info);
    bool(CLAP_ABI* get_value)(const clap_plugin_t* plugin, clap_id param_id, double* out_value);
    bool(CLAP_ABI* value_to_text)(const clap_plugin_t* plugin, clap_id param_id, double value, char* out_buffer,
                                  std::uint32_t out_buffer_capacity);
    bool(CLAP_ABI* text_to_value)(const clap_plugin_t* plugin, clap_id param_id, const char* param_value_text,
                                  double* out_value);
    // Parameter events are delivered through this function with both event lists but no audio,
    // outside process.
    void(CLAP_ABI* flush)(const clap_plugin_t* plugin, const clap_input_events_t* in, const clap_output_events_t* out);
};

using clap_param_rescan_flags = std::uint32_t;
enum : clap_param_rescan_flags {
    CLAP_PARAM_RESCAN_VALUES = 1u << 0,
    CLAP_PARAM_RESCAN_TEXT = 1u << 1,
    CLAP_PARAM_RESCAN_INFO = 1u << 2,
    CLAP_PARAM_RESCAN_ALL = 1u << 3,
};
using clap_param_clear_flags = std::uint32_t;

struct clap_host_params_t {
    void(CLAP_ABI* rescan)(const clap_host_t* host, clap_param_rescan_flags flags);
    void(CLAP_ABI* clear)(const clap_host_t* host, clap_id param_id, clap_param_clear_flags flags);
    void(CLAP_ABI* request_flush)(const clap_host_t* host);
};

struct clap_istream_t {
    // ctx belongs to whoever made the stream; read gets the stream back to reach it.
    void* ctx;
    // Bytes read, perhaps fewer than asked; 0 at the end, -1 on an error.
    std::int64_t(CLAP_ABI* read)(const clap_istream_t* stream, void* buffer, std::uint64_t size);
};

struct clap_ostream_t {
    void* ctx;
    // Bytes written, perhaps fewer than asked; -1 on an error.
    std::int64_t(CLAP_ABI* write)(const clap_ostream_t* stream, const void* buffer, std::uint64_t size);
};

struct clap_plugin_state_t {
    // State moves through the stream records above; a short read or write count has to be looped
    // on until the end or -1.
    bool(CLAP_ABI* save)(const clap_plugin_t* plugin, const clap_ostream_t* stream);
    bool(CLAP_ABI* load)(const clap_plugin_t* plugin, const clap_istream_t* stream);
};

struct clap_host_state_t {
    void(CLAP_ABI* mark_dirty)(const clap_host_t* host);
};

struct clap_plugin_latency_t {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
};

struct clap_plugin_tail_t {
    std::uint32_t(CLAP_ABI* get)(const clap_plugin_t* plugin);
};

using clap_log_severity = std::int32_t;
enum : clap_log_severity {
    CLAP_LOG_DEBUG = 0,
    CLAP_LOG_INFO = 1,
    CLAP_LOG_WARNING = 2,
    CLAP_LOG_ERROR = 3,
    CLAP_LOG_FATAL = 4,
    CLAP_LOG_HOST_MISBEHAVING = 5,
    CLAP_LOG_PLUGIN_MISBEHAVING = 6,
};

struct clap_host_log_t {
    void(CLAP_ABI* log)(const clap_host_t* host, clap_log_severity severity, const char* msg);
};

struct clap_host_thread_check_t {
    bool(CLAP_ABI* is_main_thread)(const clap_host_t* host);
    bool(CLAP_ABI* is_audio_thread)(const clap_host_t* host);
};

}  // extern "C"

// --- The layouts, as every host and plug-in of these targets has them.

namespace clap_layout {

#if defined(__x86_64__) || defined(_M_X64)
// Only pick reads this; 31 is just a tag distinct from 32 for the 32-bit Linux column.
inline constexpr int kTarget = 64;
#elif defined(_WIN32)
inline constexpr int kTarget = 32;  // Windows: 64-bit scalars aligned to 8 inside structs
#else
inline constexpr int kTarget = 31;  // 32-bit Linux: aligned to 4
#endif

// The offset or size for x86-64, 32-bit Windows and 32-bit Linux.
constexpr std::size_t pick(std::size_t x64, std::size_t w32, std::size_t l32) {
    // For example, on 32-bit Linux pick(56, 48, 44) yields 44.
    return kTarget == 64 ? x64 : kTarget == 32 ? w32 : l32;
}
// For layouts where both 32-bit targets agree, that is, where no 64-bit scalar lands at an offset
// that is not a multiple of 8.
constexpr std::size_t pick(std::size_t x64, std::size_t x32) { return pick(x64, x32, x32); }

// bool crosses the boundary as argument and result of many functions, so its size is pinned.
static_assert(sizeof(bool) == 1);
static_assert(sizeof(clap_version_t) == 12);

static_assert(sizeof(clap_plugin_entry_t) == pick(40, 24));
static_assert(offsetof(clap_plugin_entry_t, init) == pick(16, 12));
static_assert(offsetof(clap_plugin_entry_t, deinit) == pick(24, 16));
static_assert(offsetof(clap_plugin_entry_t, get_factory) == pick(32, 20));

static_assert(sizeof(clap_plugin_factory_t) == pick(24, 12));
static_assert(offsetof(clap_plugin_factory_t, create_plugin) == pick(16, 8));

// After the 12-byte version come nine pointers. version, the seventh of them, falls at 16+6·8=64
// or 12+6·4=36, and features at 80 or 44.
static_assert(sizeof(clap_plugin_descriptor_t) == pick(88, 48));
static_assert(offsetof(clap_plugin_descriptor_t, id) == pick(16, 12));
static_assert(offsetof(clap_plugin_descriptor_t, version) == pick(64, 36));
static_assert(offsetof(clap_plugin_descriptor_t, features) == pick(80, 44));

// host_data at 16 or 12, then four strings, which put version at 48 or 28; four function pointers
// follow, ending at 88 or 48.
static_assert(sizeof(clap_host_t) == pick(88, 48));
static_assert(offsetof(clap_host_t, host_data) == pick(16, 12));
static_assert(offsetof(clap_host_t, version) == pick(48, 28));
static_assert(offsetof(clap_host_t, get_extension) == pick(56, 32));
static_assert(offsetof(clap_host_t, request_callback) == pick(80, 44));

static_assert(sizeof(clap_plugin_t) == pick(96, 48));
static_assert(offsetof(clap_plugin_t, init) == pick(16, 8));
static_assert(offsetof(clap_plugin_t, process) == pick(72, 36));
static_assert(offsetof(clap_plugin_t, on_main_thread) == pick(88, 44));

static_assert(sizeof(clap_event_header_t) == 16);
static_assert(offsetof(clap_event_header_t, space_id) == 8);
static_assert(offsetof(clap_event_header_t, type) == 10);
static_assert(offsetof(clap_event_header_t, flags) == 12);

// The three-way split comes from the final double. The three 16-bit fields end at 42 on x86-64, so
// value aligns to 48 (size 56). On 32-bit they end at 34: Windows aligns to 40 (size 48), and
// Linux to 36 (size 44).
static_assert(sizeof(clap_event_param_value_t) == pick(56, 48, 44));
static_assert(offsetof(clap_event_param_value_t, param_id) == 16);
static_assert(offsetof(clap_event_param_value_t, cookie) == pick(24, 20));
static_assert(offsetof(clap_event_param_value_t, note_id) == pick(32, 24));
static_assert(offsetof(clap_event_param_value_t, port_index) == pick(36, 28));
static_assert(offsetof(clap_event_param_value_t, channel) == pick(38, 30));
static_assert(offsetof(clap_event_param_value_t, key) == pick(40, 32));
static_assert(offsetof(clap_event_param_value_t, value) == pick(48, 40, 36));
static_assert(sizeof(clap_event_param_gesture_t) == 20);

static_assert(sizeof(clap_input_events_t) == pick(24, 12));
static_assert(offsetof(clap_input_events_t, get) == pick(16, 8));
static_assert(sizeof(clap_output_events_t) == pick(16, 8));

// On 32-bit, constant_mask already falls at 16, a multiple of 8, so both 32-bit targets give 24
// bytes. Only the struct's alignment differs, as the next assertion checks.
static_assert(sizeof(clap_audio_buffer_t) == pick(32, 24));
static_assert(offsetof(clap_audio_buffer_t, channel_count) == pick(16, 8));
static_assert(offsetof(clap_audio_buffer_t, constant_mask) == pick(24, 16));
static_assert(alignof(clap_audio_buffer_t) == pick(8, 8, 4));

// frames_count at 8 is followed by a pointer, padded to 16 on x86-64. On 32-bit the six 4-byte
// fields from 12 end at 40, which is also a multiple of 8 for Windows.
static_assert(sizeof(clap_process_t) == pick(64, 40));
static_assert(alignof(clap_process_t) == pick(8, 8, 4));
static_assert(offsetof(clap_process_t, frames_count) == 8);
static_assert(offsetof(clap_process_t, transport) == pick(16, 12));
static_assert(offsetof(clap_process_t, audio_inputs) == pick(24, 16));
static_assert(offsetof(clap_process_t, audio_outputs) == pick(32, 20));
static_assert(offsetof(clap_process_t, audio_inputs_count) == pick(40, 24));
static_assert(offsetof(clap_process_t, audio_outputs_count) == pick(44, 28));
static_assert(offsetof(clap_process_t, in_events) == pick(48, 32));
static_assert(offsetof(clap_process_t, out_events) == pick(56, 36));

// id at 0, then the 256-byte name up to 260, then flags and channel_count. port_type aligns from
// 268 to 272 on x86-64, and in_place_pair's end at 284 pads to 288; on 32-bit these are 268 and
// 276.
static_assert(sizeof(clap_audio_port_info_t) == pick(288, 276));
static_assert(offsetof(clap_audio_port_info_t, flags) == 260);
static_assert(offsetof(clap_audio_port_info_t, channel_count) == 264);
static_assert(offsetof(clap_audio_port_info_t, port_type) == pick(272, 268));
static_assert(offsetof(clap_audio_port_info_t, in_place_pair) == pick(280, 272));
static_assert(sizeof(clap_plugin_audio_ports_t) == pick(16, 8));

// The 1024-byte module, starting at 272 or 268, ends at 1296 or 1292. Windows 32-bit aligns
// min_value from 1292 up to 1296, while Linux keeps 1292, so the three doubles end at 1320, 1320
// and 1316.
static_assert(sizeof(clap_param_info_t) == pick(1320, 1320, 1316));
static_assert(offsetof(clap_param_info_t, cookie) == 8);
static_assert(offsetof(clap_param_info_t, name) == pick(16, 12));
static_assert(offsetof(clap_param_info_t, module) == pick(272, 268));
static_assert(offsetof(clap_param_info_t, min_value) == pick(1296, 1296, 1292));
static_assert(offsetof(clap_param_info_t, max_value) == pick(1304, 1304, 1300));
static_assert(offsetof(clap_param_info_t, default_value) == pick(1312, 1312, 1308));
// Six function pointers, with flush the last of them, at 40 or 20.
static_assert(sizeof(clap_plugin_params_t) == pick(48, 24));
static_assert(offsetof(clap_plugin_params_t, flush) == pick(40, 20));
static_assert(sizeof(clap_host_params_t) == pick(24, 12));

static_assert(sizeof(clap_istream_t) == pick(16, 8));
// ctx comes first, so read follows at one pointer's width.
static_assert(offsetof(clap_istream_t, read) == pick(8, 4));
static_assert(sizeof(clap_ostream_t) == pick(16, 8));
static_assert(sizeof(clap_plugin_state_t) == pick(16, 8));
static_assert(sizeof(clap_host_thread_check_t) == pick(16, 8));

}  // namespace clap_layout
