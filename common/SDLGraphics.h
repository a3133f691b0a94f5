// The viewer's one OpenGL window on SDL: opening it with the mode choice,
// resizing it and closing SDL. Every line goes to standard error; the fatal
// paths end the program with status 1.
#pragma once

#include <string>

// Opens the window (full screen or not) with both titles set to `title`,
// fills the OpenGL light table, hides the cursor until the program ends and
// turns on SDL's Unicode translation of keys.
void initializeSDLGraphics(bool fullScreen_, std::string const& title);

// Sets the window size, at least 800 x 600.
void resizeSDLViewport(int w, int h);

// Shuts SDL down and says so.
void finalizeSDL();
