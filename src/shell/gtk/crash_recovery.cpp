// A page's web process that ended: the shell reloads the pages it took, and after repeated
// crashes asks the user whether to try again or quit (shell/crash_window.hpp counts them). Runs
// on the GTK main thread.

#include "shell/gtk/detail/gtk_shell.hpp"

#include "log/log.hpp"
#include "shell/gtk/detail/callbacks.hpp"
#include "shell/protocol.hpp"

namespace vorlo::shell::gtk::detail {
namespace {

constexpr int kTryAgain = 1;
constexpr int kQuit = 2;

std::string_view termination_reason(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded_memory_limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "terminated_by_api";
  }
  return "unknown";
}

}  // namespace

void GtkShell::on_web_process_terminated(WindowRecord& record, WebKitWebProcessTerminationReason reason) {
  {
    std::lock_guard lock(queue_mutex_);
    if (stopping_) return;  // the views end with the application
  }
  log::error(kShellTarget, "web süreci sonlandı", {{"label", record.label}, {"reason", termination_reason(reason)}});
  record.crashed = true;
  record.listeners.clear();  // the page that listened is gone
  // Every window sharing the process hears of the same crash at once; one recovery answers it.
  if (!recovery_scheduled_) {
    recovery_scheduled_ = true;
    g_idle_add_full(G_PRIORITY_DEFAULT_IDLE, &Callbacks::recover_cb, this, nullptr);
  }
}

void GtkShell::recover_pages() {
  recovery_scheduled_ = false;
  if (crash_dialog_) return;  // the user's answer reloads them
  if (crashes_.note(CrashWindow::Clock::now())) {
    reload_crashed_pages();
  } else {
    log::error(kShellTarget, "web süreci art arda çöktü; sayfalar yeniden yüklenmiyor");
    ask_after_crashes();
  }
}

// Each page starts afresh from its entry: the main page boots into the session the core holds,
// the popover reads the snapshot again and the compact window gets its arguments from its script.
void GtkShell::reload_crashed_pages() {
  for (auto& [label, r] : windows_) {
    if (!r->crashed || r->closing) continue;
    r->crashed = false;
    webkit_web_view_load_uri(r->view, page_url(r->options.url).c_str());
  }
}

// The application's own texts, in English: the page that holds the user's language is the one
// that keeps crashing.
void GtkShell::ask_after_crashes() {
  WindowRecord* main = find(config_.main_window.label);
  GtkWidget* dialog = gtk_message_dialog_new(main ? GTK_WINDOW(main->window) : nullptr, GTK_DIALOG_DESTROY_WITH_PARENT,
                                             GTK_MESSAGE_ERROR, GTK_BUTTONS_NONE, "%s",
                                             "Vorlo Wallet stopped working several times in a row.");
  gtk_message_dialog_format_secondary_text(GTK_MESSAGE_DIALOG(dialog), "%s",
                                           "Your wallet is safe. Try again to reload it, or quit the application.");
  gtk_window_set_title(GTK_WINDOW(dialog), config_.product_name.c_str());
  gtk_dialog_add_buttons(GTK_DIALOG(dialog), "Quit", kQuit, "Try again", kTryAgain, nullptr);
  gtk_dialog_set_default_response(GTK_DIALOG(dialog), kTryAgain);
  g_signal_connect(dialog, "response", G_CALLBACK(&Callbacks::crash_answer_cb), this);
  g_signal_connect(dialog, "destroy", G_CALLBACK(&Callbacks::crash_dialog_destroyed_cb), this);
  crash_dialog_ = GTK_DIALOG(dialog);
  gtk_widget_show_all(dialog);
  gtk_window_present(GTK_WINDOW(dialog));
}

void GtkShell::on_crash_answer(int response) {
  if (!crash_dialog_) return;
  GtkWidget* dialog = GTK_WIDGET(crash_dialog_);
  crash_dialog_ = nullptr;
  gtk_widget_destroy(dialog);
  if (response == kQuit) {
    exit(0);
    return;
  }
  // "Try again", or the dialog closed without an answer: the pages come back either way, so no
  // window is left blank with nothing to bring it back.
  crashes_.reset();
  reload_crashed_pages();
}

}  // namespace vorlo::shell::gtk::detail
