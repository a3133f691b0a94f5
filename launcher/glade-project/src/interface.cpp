/*
 * Assembles a GTK 2 window by hand: a fixed container holds two text entries with their labels,
 * two buttons and a picture, all at pixel coordinates. Each widget passes through one helper that
 * positions, sizes and registers it, so other code can find it with lookup_widget from the window
 * or a widget inside it. The picture directory has to be set before the window is built, since
 * both the icon and the image are loaded during construction. The window is returned hidden, with
 * its signals already connected.
 */
#include "interface.h"

#include "callbacks.h"
#include "support.h"

namespace {

// Places `widget` in the fixed container at (x, y) with the given size and
// registers it under `name`.
void place(GtkWidget* window, GtkWidget* fixed, GtkWidget* widget, char const* name,
           int x, int y, int width, int height) {
  gtk_fixed_put(GTK_FIXED(fixed), widget, x, y);
  gtk_widget_set_size_request(widget, width, height);
  register_widget(window, widget, name);
}

GtkWidget* label(char const* text, GtkJustification justification) {
  GtkWidget* const widget = gtk_label_new(text);
  // Justification aligns the lines of a multi-line label with each other; it does not move a
  // single line within its allotted width.
  gtk_label_set_justify(GTK_LABEL(widget), justification);
  return widget;
}

GtkWidget* entry(char const* text) {
  GtkWidget* const widget = gtk_entry_new();
  gtk_entry_set_text(GTK_ENTRY(widget), text);
  return widget;
}

void set_window_icon(GtkWidget* window) {
  // Without a loadable picture the window simply keeps the default icon.
  if (GdkPixbuf* const icon = create_pixbuf("orvane-icon-new.png")) {
    gtk_window_set_icon(GTK_WINDOW(window), icon);
    // The window holds its own reference to the icon, so the one from loading is dropped here.
    g_object_unref(icon);
  }
}

}  // namespace

GtkWidget* create_theOneAndOnlyWindow() {
  GtkWidget* const window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "ORVANE interactive client launcher");
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_window_set_gravity(GTK_WINDOW(window), GDK_GRAVITY_CENTER);
  set_window_icon(window);
  register_widget(window, window, "theOneAndOnlyWindow");

  GtkTooltips* const tooltips = gtk_tooltips_new();
  // The tooltips object starts with a floating reference. Sinking it makes the window the owner,
  // which releases it when the window is destroyed.
  g_object_set_data_full(G_OBJECT(window), "tooltips", g_object_ref_sink(tooltips),
                         g_object_unref);

  GtkWidget* const fixed = gtk_fixed_new();
  gtk_container_set_border_width(GTK_CONTAINER(fixed), 10);
  gtk_container_add(GTK_CONTAINER(window), fixed);
  register_widget(window, fixed, "fixed1");

  GtkWidget* const serverName = entry("localhost");
  place(window, fixed, serverName, "serverName", 216, 56, 158, 21);
  gtk_tooltips_set_tip(tooltips, serverName, "The name or IP address of the host running the worldhost",
                       nullptr);

  GtkWidget* const serverPort = entry("12345");
  // Limits the length, not the content: letters or 99999 still fit.
  gtk_entry_set_max_length(GTK_ENTRY(serverPort), 5);
  place(window, fixed, serverPort, "serverPort", 216, 80, 158, 21);
  gtk_tooltips_set_tip(tooltips, serverPort, "The port of the worldhost", nullptr);

  GtkWidget* const label1 =
      label("Please enter the name and the port of the host running the worldhost:", GTK_JUSTIFY_FILL);
  gtk_label_set_line_wrap(GTK_LABEL(label1), TRUE);
  place(window, fixed, label1, "label1", 112, 0, 304, 40);
  // Wide enough for its text in the default font, ending where the entry starts.
  place(window, fixed, label("Server name:", GTK_JUSTIFY_RIGHT), "label2", 112, 56, 104, 16);
  // Ends at 128 + 88 = 216, the x of the port entry.
  place(window, fixed, label("Server port:", GTK_JUSTIFY_LEFT), "label3", 128, 80, 88, 16);

  GtkWidget* const cancel = gtk_button_new_from_stock("gtk-cancel");
  place(window, fixed, cancel, "cancel", 224, 120, 104, 31);
  gtk_tooltips_set_tip(tooltips, cancel, "Push here to leave", nullptr);

  GtkWidget* const start = gtk_button_new_from_stock("gtk-execute");
  // Must precede gtk_widget_grab_default below, which requires a widget that can be the default.
  gtk_widget_set_can_default(start, TRUE);
  place(window, fixed, start, "start", 96, 120, 98, 31);
  gtk_tooltips_set_tip(tooltips, start, "Push this to start the interactive client", nullptr);

  place(window, fixed, create_pixmap("orvane-icon-72x72.xpm"), "image1", 8, 32, 72, 72);

  g_signal_connect(cancel, "clicked", G_CALLBACK(on_cancel_clicked), nullptr);
  g_signal_connect(start, "clicked", G_CALLBACK(on_start_clicked), nullptr);
  g_signal_connect(window, "delete-event", G_CALLBACK(on_theOneAndOnlyWindow_delete_event), nullptr);

  gtk_widget_grab_focus(serverName);
  gtk_widget_grab_default(start);
  return window;
}
