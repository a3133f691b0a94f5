// A GTK module for the launcher's system tests (loaded through GTK_MODULES):
// every tenth of a second it writes the program's shown windows and all of
// their widgets as JSON to the file named by ORVANE_WIDGET_PROBE_FILE.
#include <gdk/gdkx.h>
#include <gtk/gtk.h>

#include <cstdio>
#include <sstream>
#include <string>

namespace {

// Set once in gtk_module_init, before the timer that reads it is added.
std::string theProbeFile;

std::string quoted(char const* text) {
  std::ostringstream out;
  out << '"';
  for (char const* c = text ? text : ""; *c; ++c) {
    // Where char is signed, bytes of UTF-8 letters are negative and would pass the test for
    // control characters below. As unsigned values they are 0x80 or more and are copied unchanged.
    unsigned char const byte = static_cast<unsigned char>(*c);
    if (byte == '"' || byte == '\\')
      out << '\\' << *c;
    else if (byte < 0x20) {
      // An escape takes six characters and the closing zero, so eight bytes are enough.
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", byte);
      out << escaped;
    } else
      out << *c;
  }
  out << '"';
  return out.str();
}

// Writes members straight into a stream in the order of the calls. A repeated key would appear
// twice, as nothing is looked up.
class JsonObject {
 public:
  // The value goes in as it is, so it must already be valid JSON; plain text has to go through
  // text(), which quotes it. The first call opens the brace and later ones write a comma.
  JsonObject& add(char const* key, std::string const& json) {
    out_ << (empty_ ? "{" : ", ") << quoted(key) << ": " << json;
    empty_ = false;
    return *this;
  }
  JsonObject& text(char const* key, char const* value) { return add(key, quoted(value)); }
  JsonObject& number(char const* key, long value) { return add(key, std::to_string(value)); }
  JsonObject& flag(char const* key, bool value) { return add(key, value ? "true" : "false"); }
  // The closing brace is added to a copy, so the object can still take members afterwards.
  std::string str() const { return empty_ ? "{}" : out_.str() + "}"; }

 private:
  std::ostringstream out_;
  bool empty_ = true;
};

// The pixels as hexadecimal RGBA, row after row.
std::string pixelsInHex(GdkPixbuf* pixbuf) {
  int const width = gdk_pixbuf_get_width(pixbuf);
  int const height = gdk_pixbuf_get_height(pixbuf);
  int const channels = gdk_pixbuf_get_n_channels(pixbuf);
  // Rows may be padded, so a row starts at y * stride and not at y * width * channels: two RGB
  // pixels take 6 bytes, while the stride may be 8.
  int const stride = gdk_pixbuf_get_rowstride(pixbuf);
  guchar const* const pixels = gdk_pixbuf_get_pixels(pixbuf);
  std::string hex;
  char byte[3];
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x)
      for (int c = 0; c < 4; ++c) {
        guchar const* const pixel = pixels + y * stride + x * channels;
        // A picture without alpha gets ff as its fourth byte, so a red RGB pixel reads ff0000ff
        // and each pixel takes eight digits.
        std::snprintf(byte, sizeof byte, "%02x", c < channels ? pixel[c] : 255);
        hex += byte;
      }
  return hex;
}

// The tests follow GTK's class tree and are independent, so one widget can pass several: a button
// is also a container and gets border_width besides its label.
void describeSpecifics(GtkWidget* widget, JsonObject& object) {
  if (GTK_IS_ENTRY(widget))
    object.text("text", gtk_entry_get_text(GTK_ENTRY(widget)))
        .number("max_length", gtk_entry_get_max_length(GTK_ENTRY(widget)));
  if (GTK_IS_LABEL(widget)) {
    // The width that the text takes in the label's font, to tell a label
    // that its allocation clips.
    int textWidth = 0;
    pango_layout_get_pixel_size(gtk_label_get_layout(GTK_LABEL(widget)), &textWidth, nullptr);
    object.text("text", gtk_label_get_text(GTK_LABEL(widget)))
        .number("justify", gtk_label_get_justify(GTK_LABEL(widget)))
        .flag("wrap", gtk_label_get_line_wrap(GTK_LABEL(widget)))
        .number("text_width", textWidth);
  }
  if (GTK_IS_BUTTON(widget))
    object.text("label", gtk_button_get_label(GTK_BUTTON(widget)))
        .flag("use_stock", gtk_button_get_use_stock(GTK_BUTTON(widget)));
  if (GTK_IS_IMAGE(widget)) {
    GtkImageType const storage = gtk_image_get_storage_type(GTK_IMAGE(widget));
    object.flag("empty", storage == GTK_IMAGE_EMPTY);
    // GTK hands out a pixbuf only for this storage type. Images stored in another way, such as
    // stock icons, report just that they are not empty. The pixbuf stays the image's own and is
    // not released here.
    if (storage == GTK_IMAGE_PIXBUF) {
      GdkPixbuf* const pixbuf = gtk_image_get_pixbuf(GTK_IMAGE(widget));
      object.number("picture_width", gdk_pixbuf_get_width(pixbuf))
          .number("picture_height", gdk_pixbuf_get_height(pixbuf))
          .text("pixels", pixelsInHex(pixbuf).c_str());
    }
  }
  if (GTK_IS_MESSAGE_DIALOG(widget)) {
    int kind = 0;
    g_object_get(widget, "message-type", &kind, nullptr);
    object.number("message_type", kind);
  }
  if (GTK_IS_CONTAINER(widget))
    object.number("border_width", gtk_container_get_border_width(GTK_CONTAINER(widget)));
}

// Declared ahead because describeWidget and describeChild call each other.
void describeWidget(GtkWidget* widget, GtkWidget* window, std::string& list);

// The pair lives on the stack of the describeWidget call that started the walk. That is enough
// because gtk_container_forall calls back before it returns.
void describeChild(GtkWidget* child, gpointer data) {
  auto* const context = static_cast<std::pair<GtkWidget*, std::string*>*>(data);
  describeWidget(child, context->first, *context->second);
}

// Appends the widget and then its descendants to one flat list, so a parent comes before its
// children and the nesting itself is not recorded.
void describeWidget(GtkWidget* widget, GtkWidget* window, std::string& list) {
  JsonObject object;
  object.text("type", G_OBJECT_TYPE_NAME(widget)).text("name", gtk_widget_get_name(widget));
  // The zeros remain if GTK cannot translate the coordinates, as with a widget that is not
  // realized.
  int x = 0, y = 0;
  gtk_widget_translate_coordinates(widget, window, 0, 0, &x, &y);
  GtkAllocation allocation;
  gtk_widget_get_allocation(widget, &allocation);
  // These are the sizes the program asked for, -1 where it set none, as opposed to the allocation
  // that layout gave.
  int width = 0, height = 0;
  gtk_widget_get_size_request(widget, &width, &height);
  object.number("x", x).number("y", y).number("width", allocation.width)
      .number("height", allocation.height).number("request_width", width)
      .number("request_height", height);
  GtkWidget* const parent = gtk_widget_get_parent(widget);
  // The x and y child properties belong to GtkFixed; other containers do not have them.
  if (parent && GTK_IS_FIXED(parent)) {
    int fixedX = 0, fixedY = 0;
    gtk_container_child_get(GTK_CONTAINER(parent), widget, "x", &fixedX, "y", &fixedY, nullptr);
    object.number("fixed_x", fixedX).number("fixed_y", fixedY);
  }
  GtkTooltipsData* const tip = gtk_tooltips_data_get(widget);
  object.text("tooltip", tip ? tip->tip_text : nullptr)
      .flag("visible", gtk_widget_get_visible(widget))
      .flag("has_focus", gtk_widget_is_focus(widget))
      .flag("can_default", gtk_widget_get_can_default(widget))
      .flag("has_default", gtk_widget_has_default(widget));
  describeSpecifics(widget, object);
  list += (list.empty() ? "" : ", ") + object.str();
  if (GTK_IS_CONTAINER(widget)) {
    std::pair<GtkWidget*, std::string*> context{window, &list};
    // Unlike gtk_container_foreach, forall also visits internal children, which a container made
    // for itself.
    gtk_container_forall(GTK_CONTAINER(widget), describeChild, &context);
  }
}

std::string describeWindow(GtkWindow* window) {
  GtkWidget* const widget = GTK_WIDGET(window);
  GtkWindow* const parent = gtk_window_get_transient_for(window);
  std::string widgets;
  // The window serves as its own origin, so all positions in the list are relative to it.
  describeWidget(widget, widget, widgets);
  int placement = 0;
  g_object_get(window, "window-position", &placement, nullptr);
  return JsonObject()
      .text("title", gtk_window_get_title(window))
      .number("xid", static_cast<long>(GDK_WINDOW_XID(gtk_widget_get_window(widget))))
      .flag("modal", gtk_window_get_modal(window))
      .flag("destroy_with_parent", gtk_window_get_destroy_with_parent(window))
      .text("transient_for", parent ? gtk_window_get_title(parent) : nullptr)
      .flag("icon", gtk_window_get_icon(window) != nullptr)
      .number("position", placement)
      .number("gravity", gtk_window_get_gravity(window))
      .add("widgets", "[" + widgets + "]")
      .str();
}

// Runs from the main loop between other callbacks. It must return TRUE, or GLib would drop the
// timer after one probe.
gboolean writeProbe(gpointer) {
  std::string windows;
  GList* const toplevels = gtk_window_list_toplevels();
  for (GList* item = toplevels; item; item = item->next) {
    GtkWindow* const window = GTK_WINDOW(item->data);
    // describeWindow reads the X window id, which needs a GDK window; a mapped window has one.
    if (gtk_widget_get_mapped(GTK_WIDGET(window)))
      windows += (windows.empty() ? "" : ", ") + describeWindow(window);
  }
  // Frees the list alone; the windows in it belong to GTK.
  g_list_free(toplevels);
  // The text is written beside the target and then renamed over it, so a reader finds the previous
  // probe or the new one, not a half-written file. If the partial file cannot be opened, this
  // round is skipped and the old probe stays.
  std::string const partial = theProbeFile + ".partial";
  if (FILE* const file = std::fopen(partial.c_str(), "w")) {
    std::fprintf(file, "[%s]\n", windows.c_str());
    std::fclose(file);
    std::rename(partial.c_str(), theProbeFile.c_str());
  }
  return TRUE;
}

}  // namespace

// GTK looks this function up by its plain name, hence the C linkage. Without the environment
// variable no timer is added and the module stays idle.
extern "C" G_MODULE_EXPORT void gtk_module_init(gint*, gchar***) {
  if (char const* const file = g_getenv("ORVANE_WIDGET_PROBE_FILE")) {
    theProbeFile = file;
    g_timeout_add(100, writeProbe, nullptr);
  }
}
