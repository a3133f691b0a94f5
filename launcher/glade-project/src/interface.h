// The launcher's window.
#pragma once

#include <gtk/gtk.h>

// Builds the window with its widgets, each registered under its name, and
// its handlers connected. The window is not shown yet.
GtkWidget* create_theOneAndOnlyWindow();
