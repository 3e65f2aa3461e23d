// The LV2 library's entry points: the plug-in and its UI, each a layer around
// the framework's (Lv2PluginLayer.h, Lv2UiLayer.h).
#include "formats/lv2/Lv2PluginLayer.h"
#include "formats/lv2/Lv2UiLayer.h"

LV2_SYMBOL_EXPORT const LV2_Descriptor* lv2_descriptor (uint32_t index)
{
    return index == 0 ? tonkel::lv2::pluginDescriptor() : nullptr;
}

LV2_SYMBOL_EXPORT const LV2UI_Descriptor* lv2ui_descriptor (uint32_t index)
{
    return index == 0 ? tonkel::lv2::uiDescriptor() : nullptr;
}
