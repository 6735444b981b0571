#include "shell/gtk/gtk_main_thread.h"

#include <glib.h>

namespace shell::gtk {

bool GtkMainThread::post(std::function<void()> work) {
  if (!accepting_) return false;
  auto* heap = new std::function<void()>(std::move(work));
  // Default-priority idle sources run in the order they were added.
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      heap, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
  return true;
}

}  // namespace shell::gtk
