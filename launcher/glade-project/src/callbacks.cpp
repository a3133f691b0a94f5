/*
 * Reacts to the window's buttons and close request by ending the GTK main loop or running the
 * viewer. Widgets are found by registered name, starting from the clicked button. Because
 * runViewer waits, the main loop handles no events until the viewer ends.
 */
#include "callbacks.h"

#include "LauncherCompileTimeParameters.h"
#include "ViewerProcess.h"
#include "support.h"

namespace {

void show_start_failure(GtkWidget* window) {
  GtkWidget* const dialog = gtk_message_dialog_new(
      GTK_WINDOW(window), static_cast<GtkDialogFlags>(GTK_DIALOG_MODAL | GTK_DIALOG_DESTROY_WITH_PARENT),
      GTK_MESSAGE_ERROR, GTK_BUTTONS_CLOSE, "%s",
      "I could not execute the interactive client. Please try with a different host name or port.");
  gtk_dialog_run(GTK_DIALOG(dialog));
  // gtk_dialog_run only returns the response; the dialog exists until destroyed here.
  gtk_widget_destroy(dialog);
}

}  // namespace

void on_cancel_clicked(GtkButton*, gpointer) {
  gtk_main_quit();
}

void on_start_clicked(GtkButton* button, gpointer) {
  GtkWidget* const clicked = GTK_WIDGET(button);
  GtkWidget* const serverName = lookup_widget(clicked, "serverName");
  GtkWidget* const window = lookup_widget(clicked, "theOneAndOnlyWindow");
  char const* const host = gtk_entry_get_text(GTK_ENTRY(serverName));
  // The viewer always connects to its own port: the port text is not passed on.
  if (runViewer(viewerProgram, viewerWorkingDirectory, host))
    gtk_main_quit();
  else
    show_start_failure(window);
}

gboolean on_theOneAndOnlyWindow_delete_event(GtkWidget*, GdkEvent*, gpointer) {
  gtk_main_quit();
  // TRUE stops GTK's default handler from destroying the window.
  return TRUE;
}
