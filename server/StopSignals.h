// Ctrl-C or a plain kill ends the world host the way `die` does: at the end
// of a cycle, through exit, so that the archive clean-up writes the world's
// changes back and removes its directory. Caught from the start, so that a
// stop during loading ends the world at its first cycle; the file server
// takes the default action again.
#pragma once

void catchStopSignals();
bool stopWasRequested();
