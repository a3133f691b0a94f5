// Widget look-up by name and the picture files of the window.
#pragma once

#include <gtk/gtk.h>

// Registers `widget` on `window` under `name`, for lookup_widget.
void register_widget(GtkWidget* window, GtkWidget* widget, char const* name);

// The widget registered under `name` on the window that holds `widget`.
GtkWidget* lookup_widget(GtkWidget* widget, char const* name);

// The one directory in which picture files are looked for.
void add_pixmap_directory(char const* directory);

// An image of the picture file `filename`; an empty image when not found.
GtkWidget* create_pixmap(char const* filename);

// The picture file `filename` loaded, or nullptr when it is missing or
// cannot be loaded.
GdkPixbuf* create_pixbuf(char const* filename);
