#include "shell/gtk/desktop_opener.h"

#include <gio/gio.h>

#include <future>

namespace shell::gtk {

Status check_openable(const std::string& url) {
  GError* error = nullptr;
  GUri* uri = g_uri_parse(url.c_str(), G_URI_FLAGS_NONE, &error);
  if (uri == nullptr) {
    std::string message = "cannot open " + url + ": " + error->message;
    g_error_free(error);
    return fail(message);
  }
  std::string scheme = g_uri_get_scheme(uri);
  const char* host = g_uri_get_host(uri);
  bool has_host = host != nullptr && *host != '\0';
  g_uri_unref(uri);
  if ((scheme != "http" && scheme != "https") || !has_host)
    return fail("cannot open " + url + ": only http and https addresses are opened");
  return Status::success();
}

namespace {

Status launch_default(const std::string& url) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) {
    std::string message = error ? error->message : "no application handles it";
    if (error) g_error_free(error);
    return fail("cannot open " + url + ": " + message);
  }
  return Status::success();
}

}  // namespace

Status DesktopOpener::open_url(const std::string& url) {
  if (Status ok = check_openable(url); !ok) return ok;
  GMainContext* main_context = g_main_context_default();
  if (g_main_context_is_owner(main_context)) return launch_default(url);
  // GIO launches are made on the main loop, which owns the display connection.
  auto promise = std::make_shared<std::promise<Status>>();
  std::future<Status> outcome = promise->get_future();
  auto* job = new std::pair<std::string, std::shared_ptr<std::promise<Status>>>(url, promise);
  g_main_context_invoke(
      main_context,
      [](gpointer data) -> gboolean {
        auto* job =
            static_cast<std::pair<std::string, std::shared_ptr<std::promise<Status>>>*>(data);
        job->second->set_value(launch_default(job->first));
        delete job;
        return G_SOURCE_REMOVE;
      },
      job);
  return outcome.get();
}

}  // namespace shell::gtk
