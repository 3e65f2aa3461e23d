#pragma once

// The items of the window's Options menu, by the number each is chosen as.
// The first four are the framework's own: its window handles a result of
// 1 to 4 itself (StandaloneFilterWindow::handleMenuResult) under exactly
// these numbers, so they must not move. A test reads the framework's
// switch and fails if its numbering changes. The program's own items
// follow them.
namespace tonkel::standalone::menu
{
enum Item
{
    audioSettings = 1, // showAudioSettingsDialog
    saveState = 2,     // askUserToSaveState
    loadState = 3,     // askUserToLoadState
    resetState = 4,    // resetToDefaultState
    showKeyboard = 5,
    makeFromRecording = 6,
    useInstalledSound = 7
};
} // namespace tonkel::standalone::menu
