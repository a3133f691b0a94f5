// The launcher: asks for the world host's name and starts the viewer on it.
#include "LauncherCompileTimeParameters.h"
#include "interface.h"
#include "support.h"

int main(int argc, char* argv[]) {
  gtk_set_locale();
  gtk_init(&argc, &argv);
  add_pixmap_directory(pictureDirectory);
  gtk_widget_show_all(create_theOneAndOnlyWindow());
  gtk_main();
  return 0;
}
