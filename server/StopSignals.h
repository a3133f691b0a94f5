// Ctrl-C or a plain kill (SIGINT, SIGTERM, SIGHUP) of the world host, caught
// from the start of main, in three phases:
// - while the world is opened (an archive unpacked), a stop is recorded;
// - while the world loads, a stop ends the world host at once, whatever the
//   load is doing (a script that never returns included): one line, the
//   temporary directories removed (the unpacked world and the model
//   archives open), nothing written back, status 1. A stop recorded before
//   ends it as the load begins;
// - once the world runs, a stop is recorded, and the cycle ends the world
//   host the way `die` does, through exit, so that the archive clean-up
//   writes the world's changes back and removes its directory.
// The file server takes the default action again.
#pragma once

void catchStopSignals();
void cutTheLoadShortOnStopSignals();
void leaveStopSignalsToTheCycle();
bool stopWasRequested();
