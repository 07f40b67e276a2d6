/* The bare baseline of the desktop benchmarks: one GTK 3 window holding one WebKitGTK view that
 * loads a tiny inline page. When the load finishes it prints "loaded <microseconds>" on standard
 * output, the wall clock (g_get_real_time) at that moment, so a script can time start-up.
 *   bare_webview [--exit-on-load] [--sandbox]
 * With --exit-on-load it quits right after the line; otherwise it runs until closed or signalled.
 * With --sandbox its web process runs under bubblewrap, as the application's does. */
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <stdio.h>
#include <string.h>
#include <webkit2/webkit2.h>

static const char kPage[] =
    "<!doctype html><html><head><meta charset=\"utf-8\"><title>bare</title></head>"
    "<body><p>Hello.</p></body></html>";

static gboolean exit_on_load = FALSE;
static gboolean sandbox = FALSE;

static void load_changed(WebKitWebView *view, WebKitLoadEvent event, gpointer data) {
  (void)view;
  (void)data;
  if (event != WEBKIT_LOAD_FINISHED) return;
  printf("loaded %" G_GINT64_FORMAT "\n", g_get_real_time());
  fflush(stdout);
  if (exit_on_load) gtk_main_quit();
}

static gboolean quit_on_signal(gpointer data) {
  (void)data;
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

int main(int argc, char **argv) {
  for (int i = 1; i < argc; i++) {
    if (strcmp(argv[i], "--exit-on-load") == 0) {
      exit_on_load = TRUE;
    } else if (strcmp(argv[i], "--sandbox") == 0) {
      sandbox = TRUE;
    } else {
      fprintf(stderr, "usage: %s [--exit-on-load] [--sandbox]\n", argv[0]);
      return 2;
    }
  }
  gtk_init(&argc, &argv);
  g_unix_signal_add(SIGTERM, quit_on_signal, NULL);
  g_unix_signal_add(SIGINT, quit_on_signal, NULL);

  GtkWidget *window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), "bare");
  gtk_window_set_default_size(GTK_WINDOW(window), 1200, 800);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), NULL);

  WebKitWebContext *context = webkit_web_context_get_default();
  if (sandbox) webkit_web_context_set_sandbox_enabled(context, TRUE);
  GtkWidget *view = webkit_web_view_new_with_context(context);
  g_signal_connect(view, "load-changed", G_CALLBACK(load_changed), NULL);
  gtk_container_add(GTK_CONTAINER(window), view);
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
