// One instance of the CLAP plug-in: the hosted equaliser behind the plug-in record a host holds.
//
// The controls live in `values_`, which the host's main thread reads (values, texts, state) and
// writes (state loads) while the audio thread writes it (parameter events). The equaliser follows
// them on the audio thread: events reach it at their frames, and whatever else moved them is taken
// up at the start of the next block, so no lock is ever needed.
#pragma once

#include "ClapAbi.h"
#include "ClapParameters.h"
#include "eq/HostedEqualiser.h"

#include <atomic>
#include <cstdint>
#include <optional>

class ClapEqualiser {
public:
    static constexpr std::uint32_t kBands = ClapParameters::kCount;

    ClapEqualiser(const clap_plugin_descriptor_t& descriptor, const clap_host_t& host);
    ClapEqualiser(const ClapEqualiser&) = delete;
    ClapEqualiser& operator=(const ClapEqualiser&) = delete;

    const clap_plugin_t& record() const { return record_; }

    bool init();
    bool activate(double rate);
    void deactivate() { equaliser_.reset(); }
    void reset();
    clap_process_status process(const clap_process_t& process);

    bool describe(std::uint32_t index, clap_param_info_t& info) const { return parameters_.describe(index, info); }
    bool value(clap_id id, double& value) const;
    bool valueToText(clap_id id, double value, char* text, std::uint32_t capacity) const;
    bool textToValue(clap_id id, const char* text, double& value) const;
    void flush(const clap_input_events_t* events);

    bool save(const clap_ostream_t& stream) const;
    bool load(const clap_istream_t& stream);

private:
    void settings(float (&values)[kBands]) const;
    // Applies one event of the host's list, when it is a parameter value; nothing otherwise.
    void apply(const clap_event_header_t& event);
    void followValues();

    clap_plugin_t record_;
    const clap_host_t& host_;
    const clap_host_params_t* hostParams_ = nullptr;  // null in hosts without the extension
    ClapParameters parameters_;
    std::atomic<float> values_[kBands];
    std::optional<HostedEqualiser> equaliser_;  // while active
};
