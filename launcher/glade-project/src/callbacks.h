// Handlers of the launcher's window.
#pragma once

#include <gtk/gtk.h>

// Ends the launcher with status 0.
void on_cancel_clicked(GtkButton* button, gpointer user_data);

// Runs the viewer on the host named in the window and waits for it: the
// launcher ends when the viewer succeeded, else it shows an error dialog
// and stays.
void on_start_clicked(GtkButton* button, gpointer user_data);

// Closing the window through the window manager ends the launcher with
// status 0.
gboolean on_theOneAndOnlyWindow_delete_event(GtkWidget* window, GdkEvent* event, gpointer user_data);
