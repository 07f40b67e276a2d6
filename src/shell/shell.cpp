/*
 * Raises the main window, trying each step even after one fails.
 */
#include "shell/shell.hpp"

namespace vorlo::shell {

void show_main_window(Shell& shell) {
  auto w = shell.window("main");
  if (!w) return;
  (void)w->unminimize();
  (void)w->show();
  (void)w->set_focus();
}

}  // namespace vorlo::shell
