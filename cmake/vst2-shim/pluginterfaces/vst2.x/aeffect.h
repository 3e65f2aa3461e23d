// The VST 2.4 interface for the framework's VST2 wrapper, taken from the free
// FST headers (Debian package fst-dev) with two corrections:
//
// 1. FST has no value for some opcodes and pin flags that the wrapper answers;
//    it gives them placeholders (100000 and up, or 0), so a real host's query
//    would never match. They are renamed out of the way here and declared again
//    with the numbers that hosts actually send.
// 2. FST declares VstSpeakerArrangement::speakers as a flexible array, while the
//    wrapper allocates and fills the struct as if it held eight inline entries.
//    The struct is declared again with eight inline speakers (same offsets).
// 3. FST's VstPinProperties ends after the short label, while the interface's
//    struct carries 48 reserved bytes after it (128 bytes in all), and hosts
//    hand the full size. The wrapper writes the short label with its
//    terminating zero, nine bytes, one past FST's end: a host built on FST's
//    struct (the project's hosting library) had that byte written past its
//    stack variable. The struct is declared again at full size (same offsets).
//
// The framework includes this file inside its own namespace, so everything
// below lands there.
#pragma once

// FST's own name for the interface that the framework expects (AEffect).
#ifndef FST2VST
 #define FST2VST 1
#endif

#define effSetBypass                tonkelFstPlaceholder_effSetBypass
#define effGetTailSize              tonkelFstPlaceholder_effGetTailSize
#define effKeysRequired             tonkelFstPlaceholder_effKeysRequired
#define effGetNumMidiInputChannels  tonkelFstPlaceholder_effGetNumMidiInputChannels
#define effGetNumMidiOutputChannels tonkelFstPlaceholder_effGetNumMidiOutputChannels
#define audioMasterIOChanged        tonkelFstPlaceholder_audioMasterIOChanged
#define audioMasterVendorSpecific   tonkelFstPlaceholder_audioMasterVendorSpecific
#define audioMasterUpdateDisplay    tonkelFstPlaceholder_audioMasterUpdateDisplay
#define kVstPinIsActive             tonkelFstPlaceholder_kVstPinIsActive
#define kVstPinIsStereo             tonkelFstPlaceholder_kVstPinIsStereo
#define kVstPinUseSpeaker           tonkelFstPlaceholder_kVstPinUseSpeaker
#define VstSpeakerArrangement       tonkelFstFlexible_VstSpeakerArrangement
#define VstPinProperties            tonkelFstShort_VstPinProperties

#include <pluginterfaces/fst/fst.h>

#undef effSetBypass
#undef effGetTailSize
#undef effKeysRequired
#undef effGetNumMidiInputChannels
#undef effGetNumMidiOutputChannels
#undef audioMasterIOChanged
#undef audioMasterVendorSpecific
#undef audioMasterUpdateDisplay
#undef kVstPinIsActive
#undef kVstPinIsStereo
#undef kVstPinUseSpeaker
#undef VstSpeakerArrangement
#undef VstPinProperties

// Typed like FST's own constants, so they convert wherever those do.
static constexpr t_fstPluginOpcode effSetBypass                = (t_fstPluginOpcode) 44;
static constexpr t_fstPluginOpcode effGetTailSize              = (t_fstPluginOpcode) 52;
static constexpr t_fstPluginOpcode effKeysRequired             = (t_fstPluginOpcode) 57;
static constexpr t_fstPluginOpcode effGetNumMidiInputChannels  = (t_fstPluginOpcode) 78;
static constexpr t_fstPluginOpcode effGetNumMidiOutputChannels = (t_fstPluginOpcode) 79;

static constexpr t_fstHostOpcode audioMasterIOChanged      = (t_fstHostOpcode) 13;
static constexpr t_fstHostOpcode audioMasterVendorSpecific = (t_fstHostOpcode) 35;
static constexpr t_fstHostOpcode audioMasterUpdateDisplay  = (t_fstHostOpcode) 42;

enum
{
    kVstPinIsActive   = 1,
    kVstPinIsStereo   = 2,
    kVstPinUseSpeaker = 4
};

struct TonkelVstSpeakerArrangement
{
    int type;
    int numChannels;
    t_fstSpeakerProperties speakers[8];
};

typedef TonkelVstSpeakerArrangement VstSpeakerArrangement;

struct TonkelVstPinProperties
{
    char label[64];
    int flags;
    int arrangementType;
    char shortLabel[8];
    char reserved[48];
};

static_assert (sizeof (TonkelVstPinProperties) == 128, "the VST 2.4 pin properties are 128 bytes");

typedef TonkelVstPinProperties VstPinProperties;
