// Built as a tool is built (the model and the kit's reading linked, nothing
// else): the engine's header must not be found.
#include "model/TonkelModel.h"
#include "kit/SampleKit.h"
#include "engine/PluginProcessor.h"

int main() { return 0; }
