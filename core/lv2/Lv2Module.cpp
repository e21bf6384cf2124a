// The entry point of the LV2 plug-in binary.
#include "core/lv2/Lv2Plugin.h"

extern "C" __attribute__((visibility("default"))) const LV2_Descriptor* lv2_descriptor(uint32_t index) {
    return index == 0 ? ivorel::lv2::pluginDescriptor() : nullptr;
}
