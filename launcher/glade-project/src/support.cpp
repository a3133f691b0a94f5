/*
 * Finds widgets by name and turns picture file names into GTK images. A widget is stored as object
 * data on its window, so a look-up climbs from the given widget to its topmost parent and asks
 * there. Pictures come from one shared directory, which has to be set before the first picture is
 * made: until then each file counts as not found.
 */
#include "support.h"

#include <cstdio>
#include <string>

namespace {

std::string thePixmapDirectory;

// The full path of `filename` in the picture directory, or "" when no such
// file exists.
std::string find_pixmap_file(char const* filename) {
  if (thePixmapDirectory.empty())
    return "";
  std::string const path = thePixmapDirectory + "/" + filename;
  return g_file_test(path.c_str(), G_FILE_TEST_EXISTS) ? path : "";
}

std::string found_pixmap_file(char const* filename) {
  std::string const path = find_pixmap_file(filename);
  if (path.empty())
    g_warning("Couldn't find pixmap file: %s", filename);
  return path;
}

}  // namespace

void register_widget(GtkWidget* window, GtkWidget* widget, char const* name) {
  gtk_widget_set_name(widget, name);
  // The window owns this extra reference; it is dropped when the window is finalized or the name
  // is registered again.
  g_object_set_data_full(G_OBJECT(window), name, g_object_ref(widget), g_object_unref);
}

GtkWidget* lookup_widget(GtkWidget* widget, char const* name) {
  GtkWidget* top = widget;
  while (GtkWidget* parent = gtk_widget_get_parent(top))
    top = parent;
  return GTK_WIDGET(g_object_get_data(G_OBJECT(top), name));
}

void add_pixmap_directory(char const* directory) {
  thePixmapDirectory = directory;
}

GtkWidget* create_pixmap(char const* filename) {
  std::string const path = found_pixmap_file(filename);
  if (path.empty())
    return gtk_image_new();
  return gtk_image_new_from_file(path.c_str());
}

GdkPixbuf* create_pixbuf(char const* filename) {
  std::string const path = found_pixmap_file(filename);
  if (path.empty())
    return nullptr;
  GError* error = nullptr;
  GdkPixbuf* const pixbuf = gdk_pixbuf_new_from_file(path.c_str(), &error);
  // GdkPixbuf sets the error exactly when it returns null, so the message can be read here.
  if (!pixbuf) {
    std::fprintf(stderr, "Failed to load pixbuf file: %s: %s\n", filename, error->message);
    g_error_free(error);
  }
  return pixbuf;
}
