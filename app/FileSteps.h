// The files-and-printing part of the main window: the start-up step that sets
// up the picture formats, the print-options command, and the print preview
// over the image list's selection.
#pragma once

// Fills the file and printing start-up steps (before the main window is created).
void InstallFileSteps();

// The preview of the selected entries (modal); the caller has checked that a
// printer exists.
void ShowPrintPreview();
