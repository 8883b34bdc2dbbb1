// A small CLAP host of the project's own, for the tests and the benchmark: it loads a .clap file
// and drives a plug-in the way Qtractor 0.9.31 does (entry init, factory, descriptor, create, init,
// extensions, activate, start, process, stop, deactivate, destroy), checking each answer the
// interface requires of the plug-in as it goes. Failures throw std::runtime_error with the reason.
#pragma once

#include "clap/ClapAbi.h"

#include <cstdint>
#include <string>
#include <vector>

// A .clap file, loaded and its entry initialised, until destroyed.
class ClapFile {
public:
    explicit ClapFile(const std::string& path);
    ~ClapFile();
    ClapFile(const ClapFile&) = delete;
    ClapFile& operator=(const ClapFile&) = delete;

    const clap_plugin_entry_t& entry() const { return *entry_; }
    const clap_plugin_factory_t& factory() const { return *factory_; }
    std::uint32_t pluginCount() const { return factory_->get_plugin_count(factory_); }
    // The descriptor of the plug-in at `index`, checked for what hosts rely on.
    const clap_plugin_descriptor_t& descriptor(std::uint32_t index = 0) const;
    const std::string& path() const { return path_; }

private:
    std::string path_;
    void* handle_ = nullptr;
    const clap_plugin_entry_t* entry_ = nullptr;
    const clap_plugin_factory_t* factory_ = nullptr;
};

// The host record handed to plug-ins. Without extensions it is Qtractor's scanning host, whose
// get_extension answers null for everything; with them it serves clap.params and clap.log and
// counts what the plug-in asked of them.
class TestHost {
public:
    explicit TestHost(bool withExtensions = true);
    TestHost(const TestHost&) = delete;
    TestHost& operator=(const TestHost&) = delete;

    const clap_host_t* record() const { return &record_; }
    int valueRescans() const { return valueRescans_; }
    const std::vector<std::string>& log() const { return log_; }

private:
    static const void* CLAP_ABI extension(const clap_host_t* host, const char* id);
    static void CLAP_ABI rescan(const clap_host_t* host, clap_param_rescan_flags flags);
    static void CLAP_ABI log(const clap_host_t* host, clap_log_severity severity, const char* message);
    static const clap_host_params_t kParams;
    static const clap_host_log_t kLog;
    static TestHost& self(const clap_host_t* host) { return *static_cast<TestHost*>(host->host_data); }

    clap_host_t record_;
    bool withExtensions_;
    int valueRescans_ = 0;
    std::vector<std::string> log_;
};

// Input events in the order the host hands them over: by time, those of one time as added.
class EventList {
public:
    EventList();
    EventList(const EventList&) = delete;
    EventList& operator=(const EventList&) = delete;

    void value(std::uint32_t time, clap_id id, double value);
    // Events an equaliser must let pass: a parameter value in another event space, a modulation,
    // a gesture.
    void valueInOtherSpace(std::uint32_t time, clap_id id, double value);
    void modulation(std::uint32_t time, clap_id id, double amount);
    void gesture(std::uint32_t time, clap_id id, bool begin);
    void clear() { events_.clear(); }
    std::size_t size() const { return events_.size(); }
    const clap_input_events_t* list() const { return &list_; }

private:
    void add(std::uint32_t time, std::vector<unsigned char> event);

    clap_input_events_t list_;
    std::vector<std::vector<unsigned char>> events_;
};

// One plug-in instance, from create_plugin and init to destroy, which follows stop_processing
// and deactivate where those are due.
class ClapInstance {
public:
    ClapInstance(const ClapFile& file, const TestHost& host, std::uint32_t index = 0);
    ~ClapInstance();
    ClapInstance(const ClapInstance&) = delete;
    ClapInstance& operator=(const ClapInstance&) = delete;

    const clap_plugin_t& plugin() const { return *plugin_; }
    template <typename Extension>
    const Extension* extension(const char* id) const {
        return static_cast<const Extension*>(plugin_->get_extension(plugin_, id));
    }

    // min and max frames as Qtractor passes them: 64 at least, and at least 1024 at most.
    void activate(double rate, std::uint32_t minFrames = 64, std::uint32_t maxFrames = 4096);
    void deactivate();
    void startProcessing();
    void stopProcessing();
    void reset() { plugin_->reset(plugin_); }
    // One block with its events, one port each way, its channels as given; `in` may be `out`.
    clap_process_status process(const std::vector<float*>& in, const std::vector<float*>& out,
                                std::uint32_t frames, const EventList& events);
    clap_process_status process(float* const in[2], float* const out[2], std::uint32_t frames,
                                const EventList& events) {
        return process({in[0], in[1]}, {out[0], out[1]}, frames, events);
    }
    void flush(const EventList& events);

    // The parameters extension's answers; every parameter id must give a value.
    std::uint32_t paramCount() const { return params_->count(plugin_); }
    clap_param_info_t paramInfo(std::uint32_t index) const;
    double value(clap_id id) const;
    // Nothing where the plug-in declines.
    bool text(clap_id id, double value, std::string& text) const;
    bool valueOf(clap_id id, const std::string& text, double& value) const;

    // The state through streams that move at most `chunk` bytes a call, as some hosts' do.
    std::vector<unsigned char> save(std::size_t chunk = 1 << 20) const;
    bool load(const std::vector<unsigned char>& bytes, std::size_t chunk = 1 << 20);

private:
    const clap_plugin_t* plugin_ = nullptr;
    const clap_plugin_params_t* params_ = nullptr;
    const clap_plugin_state_t* state_ = nullptr;
    double rate_ = 0.0;
    std::uint32_t minFrames_ = 0, maxFrames_ = 0;
    bool active_ = false, processing_ = false;
    std::int64_t steadyTime_ = 0;
};
