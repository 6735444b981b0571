// Launches of the program: this process's registration as the first instance or its
// hand-over to the running one, and the command lines that the first instance receives.
#include <fstream>
#include <iterator>
#include <utility>

#include <gdk/gdkwayland.h>

#include "shell/exit_signals.h"
#include "shell/gtk/exit_path.h"
#include "shell/gtk/gtk_app.h"

namespace shell::gtk {
namespace {

// A text of a launch's platform data, empty when absent.
std::string platform_text(GVariant* platform_data, const char* key) {
  const char* value = nullptr;
  if (platform_data == nullptr || !g_variant_lookup(platform_data, key, "&s", &value)) return "";
  return value;
}

std::vector<std::string> without_program(const std::vector<std::string>& args) {
  return std::vector<std::string>(args.begin() + (args.empty() ? 0 : 1), args.end());
}

// The deep-link event's payload: a JSON array of the link texts.
std::string links_payload(const std::vector<std::string>& links) {
  return nlohmann::json(links).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

bool on_wayland() {
  GdkDisplay* display = gdk_display_get_default();
  return display != nullptr && GDK_IS_WAYLAND_DISPLAY(display);
}

// Whether `app` is the first instance now; an error when it could not register. A later
// launch's registration already asks the running instance (for its actions).
Result<bool> register_application(GApplication* app) {
  GError* error = nullptr;
  if (!g_application_register(app, nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return fail(message);
  }
  if (g_application_get_dbus_connection(app) == nullptr)
    return fail("not registered on the session bus");
  return !g_application_get_is_remote(app);
}

// What GLib prints while a hand-over fails: the reason, kept for the report.
std::string* printed_by_glib = nullptr;

// Hands this launch's command line and working directory to the running instance. Success
// only when that instance took it.
Status hand_over(GApplication* remote) {
  std::string printed;
  printed_by_glib = &printed;
  GPrintFunc previous = g_set_printerr_handler([](const gchar* text) { *printed_by_glib += text; });
  int status = run_with_process_arguments(remote);
  g_set_printerr_handler(previous);
  printed_by_glib = nullptr;
  if (status == 0) return Status::success();
  while (!printed.empty() && (printed.back() == '\n' || printed.back() == ' ')) printed.pop_back();
  return fail(printed.empty() ? "it answered with status " + std::to_string(status) : printed);
}

}  // namespace

std::vector<std::string> process_arguments() {
  std::ifstream in("/proc/self/cmdline", std::ios::binary);
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::string> args;
  std::size_t start = 0;
  while (start < all.size()) {
    std::size_t end = all.find('\0', start);
    if (end == std::string::npos) end = all.size();
    args.push_back(all.substr(start, end - start));
    start = end + 1;
  }
  if (args.empty()) args.push_back("quillbox");
  return args;
}

int run_with_process_arguments(GApplication* app) {
  std::vector<std::string> args = process_arguments();
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return g_application_run(app, static_cast<int>(args.size()), argv.data());
}

Status GtkShellApp::register_instance() {
  GError* error = nullptr;
  // Without a bus GLib registers nothing and says nothing: two instances would run.
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error);
  if (bus == nullptr) {
    std::string message = std::string("single-instance: no session bus: ") + error->message;
    g_error_free(error);
    return fail(message);
  }
  g_object_unref(bus);
  auto first = register_application(G_APPLICATION(gapp_));
  if (first && first.value()) return Status::success();
  std::string reason = first ? "" : first.error();
  if (first) {
    // Another instance holds the name: hand it this launch.
    leave_exit_signals_to_default();
    Status handed = hand_over(G_APPLICATION(gapp_));
    if (handed) end_process(0);  // it has the launch, and nothing of ours exists yet
    reason = "the running instance did not take this launch: " + handed.error();
    take_exit_signals_early();
  }
  // A running instance that ended meanwhile (an exit, a log-out) fails the registration or
  // the hand-over that it was to answer. With the name free now this launch is the first
  // instance, and its links are kept for its own start.
  g_object_unref(gapp_);
  gapp_ = new_application();
  auto again = register_application(G_APPLICATION(gapp_));
  if (again && again.value()) return Status::success();
  return fail("single-instance: " + reason);
}

void GtkShellApp::on_startup(GApplication* app, gpointer) {
  g_application_hold(app);  // the application lives on with its window hidden
}

void GtkShellApp::on_activate(GApplication*, gpointer) {}

int GtkShellApp::on_command_line(GApplication*, GApplicationCommandLine* command_line,
                                 gpointer data) {
  auto* self = static_cast<GtkShellApp*>(data);
  if (self->exit_requested_ && g_application_command_line_get_is_remote(command_line)) {
    // On its way out it cannot take the launch: the launch says so rather than vanish.
    g_application_command_line_printerr(command_line, "the running instance is quitting\n");
    return 1;
  }
  int argc = 0;
  gchar** argv = g_application_command_line_get_arguments(command_line, &argc);
  std::vector<std::string> args(argv, argv + argc);
  g_strfreev(argv);
  const gchar* cwd = g_application_command_line_get_cwd(command_line);
  bool first = self->first_command_line_ && !g_application_command_line_get_is_remote(command_line);
  self->first_command_line_ = false;
  if (first) {
    // This launch's own links, announced by start() once the setup hook listens.
    auto links = deep_link_arguments(without_program(args), self->hooks_.deep_link_schemes);
    if (!links.empty()) self->first_launch_links_ = links_payload(links);
    return 0;
  }
  GVariant* platform = g_application_command_line_get_platform_data(command_line);
  LaterLaunch launch{std::move(args), cwd ? cwd : "",
                     StartupIdentity{platform_text(platform, "desktop-startup-id"),
                                     platform_text(platform, "activation-token")}};
  if (platform) g_variant_unref(platform);
  if (self->ready_) {
    self->later_launch(std::move(launch));
  } else {
    self->early_launches_.push_back(std::move(launch));
  }
  return 0;
}

// A later launch that carries links of our schemes only announces them: the window comes
// forward when a handler of the links asks for it. Any other later launch shows the window.
void GtkShellApp::later_launch(LaterLaunch launch) {
  pending_startup_id_ = identity_for_display(launch.identity, on_wayland());
  auto links = deep_link_arguments(without_program(launch.args), hooks_.deep_link_schemes);
  if (!links.empty()) {
    emit("deep-link://new-url", links_payload(links));
    // Handlers ran just now; an identity none of them used must not focus a later show.
    pending_startup_id_.clear();
    return;
  }
  if (hooks_.second_instance)
    runtime().spawn([this, args = std::move(launch.args), cwd = std::move(launch.cwd)] {
      hooks_.second_instance(*this, args, cwd);
    });
}

std::string GtkShellApp::take_startup_id() { return std::exchange(pending_startup_id_, ""); }

}  // namespace shell::gtk
