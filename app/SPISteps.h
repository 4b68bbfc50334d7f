// The main window's Susie plug-in host: created with the program, searched by
// the format hub when plug-ins are on, and shown by the plug-in information
// command.
#pragma once

class TSPIs;

// Creates the host (no search of its own; the format hub searches when the
// settings switch plug-ins on), sets its veto rules from the format options,
// hands it to the format hub and wires the plug-in information command.
void InstallSPISteps();
// The main window's host (null before InstallSPISteps).
TSPIs* MainSPIs();
// Lists the plug-ins anew in the information window when it is open (after a
// new search).
void RefreshSPIInfoForm();
