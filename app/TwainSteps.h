// TWAIN acquisition into the image store: the "TWAIN機器からの入力" command and
// the per-image callback that the main window installs at start-up.
#pragma once

#include <windows.h>

#include <cstdint>

// Binds the start-up step that installs the callback and the command.
void InstallTwainSteps();
// The command: the user chooses a source, then its pictures are acquired.
void FileTwainExecute();
// Per picture: a new entry of the store by the new-entry rule (a full store
// drops it without a message); the handle is released in every case.
void WINAPI TwainImageAcquired(HGLOBAL dib, int32_t index);
