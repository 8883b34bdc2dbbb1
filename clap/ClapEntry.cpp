// The CLAP file's one exported symbol, `clap_entry`, and the factory behind it, which makes the
// one plug-in this file holds.
#include "ClapAbi.h"
#include "ClapEqualiser.h"
#include "plugin/HostEntry.h"

#include <cstdlib>
#include <cstring>
#include <memory>

namespace {

const char* const kFeatures[] = {"audio-effect", "equalizer", "stereo", nullptr};

const clap_plugin_descriptor_t kDescriptor = {
    CLAP_VERSION,
    // Hosts keep this in their projects: it never changes.
    "org.sixband.equaliser",
    "sixband",
    SIXBAND_MAINTAINER_NAME,
    "",
    "",
    "",
    SIXBAND_VERSION,
    "Six-band stereo equaliser: 80 Hz, 400 Hz, 1 kHz, 2.5 kHz, 5 kHz and 12 kHz",
    kFeatures,
};

SIXBAND_HOST_ENTRY std::uint32_t CLAP_ABI pluginCount(const clap_plugin_factory_t*) { return 1; }

SIXBAND_HOST_ENTRY const clap_plugin_descriptor_t* CLAP_ABI pluginDescriptor(const clap_plugin_factory_t*,
                                                                            std::uint32_t index) {
    return index == 0 ? &kDescriptor : nullptr;
}

// Nothing of the host is called here: it may be asked for only from the plug-in's init on.
SIXBAND_HOST_ENTRY const clap_plugin_t* CLAP_ABI createPlugin(const clap_plugin_factory_t*, const clap_host_t* host,
                                                             const char* id) {
    if (host == nullptr || id == nullptr || std::strcmp(id, kDescriptor.id) != 0 ||
        !clap_version_is_compatible(host->clap_version))
        return nullptr;
    void* memory = std::malloc(sizeof(ClapEqualiser));
    return memory ? &std::construct_at(static_cast<ClapEqualiser*>(memory), kDescriptor, *host)->record() : nullptr;
}

const clap_plugin_factory_t kFactory = {pluginCount, pluginDescriptor, createPlugin};

// There is nothing to set up for the plug-ins or to take down after them, however often a host
// calls these (some call init once for each plug-in they open).
SIXBAND_HOST_ENTRY bool CLAP_ABI entryInit(const char*) { return true; }
SIXBAND_HOST_ENTRY void CLAP_ABI entryDeinit() {}

SIXBAND_HOST_ENTRY const void* CLAP_ABI entryFactory(const char* id) {
    return id != nullptr && std::strcmp(id, CLAP_PLUGIN_FACTORY_ID) == 0 ? &kFactory : nullptr;
}

}  // namespace

#if defined(_WIN32)
#define SIXBAND_CLAP_EXPORT __declspec(dllexport)
#else
#define SIXBAND_CLAP_EXPORT __attribute__((visibility("default")))
#endif

// A data object, not a function; C linkage, so that its name is the plain one hosts look up.
extern "C" SIXBAND_CLAP_EXPORT const clap_plugin_entry_t clap_entry = {CLAP_VERSION, entryInit, entryDeinit,
                                                                       entryFactory};
