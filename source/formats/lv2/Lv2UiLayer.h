// The layer that the LV2 library puts around the framework's LV2 UI (the
// editor in a window the host gives), as PluginLayer does around the plug-in.
//
// The framework's UI never tells the host of a change: its editor changes
// the processor's parameters directly. With the parameters as ports, the
// host's own controls would then miss a sound chosen in the editor. This
// layer writes the port through the host's write function for each change
// the UI makes itself. On Linux the framework's UI handles its clicks in the
// host's idle callback (its event loop runs there), so those are the changes
// made on the idle callback's thread while it runs; the host's own changes
// (its ports in run, a restored state or preset) are never written back, so
// the UI never fights the host's automation.
#pragma once

#include "formats/lv2/Lv2Sdk.h"

namespace tonkel::lv2
{
// The UI descriptor that the library hands out.
const LV2UI_Descriptor* uiDescriptor();
} // namespace tonkel::lv2
