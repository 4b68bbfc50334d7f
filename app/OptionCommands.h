// The settings commands of the main window: the capture settings (also by a
// middle click on a capture tool button), the special options and the
// options dialog.
#pragma once

class TMainForm;

// Binds the settings actions, the capture tool buttons' middle click and the
// name box's link to an open options dialog.
void InstallOptionCommands(TMainForm& form);

// Opens the capture settings modally, on command Command (0..11) or, with
// -1, on the first command. The global hot keys and the notification-area
// icon are absent while it is open; the hot keys of the commands as they
// are afterwards are registered again.
void OptionCaptureExecute(int command = -1);
void OptionSpecialExecute();
void OptionConfigExecute();
