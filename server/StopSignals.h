// Ctrl-C or a plain kill ends the world host the way `die` does: at the end
// of a cycle, through exit, so that the archive clean-up writes the world's
// changes back and removes its directory. Only the world host process
// catches them; the file server keeps the default action.
#pragma once

void catchStopSignals();
bool stopWasRequested();
