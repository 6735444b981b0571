#include "shell/gtk/desktop_opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <future>
#include <string_view>

namespace shell::gtk {

namespace {

bool is_control(std::string_view url, std::size_t i) {
  auto c = static_cast<unsigned char>(url[i]);
  // C0, space, DEL, and C1 (U+0080 to U+009F, written C2 80 to C2 9F in UTF-8).
  if (c <= 0x20 || c == 0x7f) return true;
  return c == 0xc2 && i + 1 < url.size() && static_cast<unsigned char>(url[i + 1]) >= 0x80 &&
         static_cast<unsigned char>(url[i + 1]) <= 0x9f;
}

bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return g_ascii_tolower(x) == g_ascii_tolower(y);
         });
}

// The host of an authority without its user info, checked together with its port: empty when
// they cannot be a web address's ("[::1]:8080" and "example.com:" pass; "a<b", "[::1" and
// "host:99999" do not).
std::string_view host_of(std::string_view authority) {
  std::string_view host = authority;
  std::string_view port;
  if (host.starts_with('[')) {
    std::size_t close = host.find(']');
    if (close == std::string_view::npos || close == 1) return {};
    if (host.find_first_not_of("0123456789abcdefABCDEF:.", 1) != close) return {};
    port = host.substr(close + 1);
    host = host.substr(0, close + 1);
    if (!port.empty() && !port.starts_with(':')) return {};
  } else {
    std::size_t colon = host.find(':');
    if (colon != std::string_view::npos) {
      port = host.substr(colon);
      host = host.substr(0, colon);
    }
    if (host.find_first_of("<>^|[]") != std::string_view::npos) return {};
  }
  if (!port.empty()) port.remove_prefix(1);
  unsigned long number = 0;
  for (char c : port) {
    if (c < '0' || c > '9') return {};
    number = number * 10 + static_cast<unsigned long>(c - '0');
    if (number > 65535) return {};
  }
  return host;
}

}  // namespace

// Read as written, never decoded: percent signs, "%00" and "%FF" included are the browser's
// to interpret, and what opens is the text itself.
Status check_openable(const std::string& url) {
  auto refuse = [&url](const char* why) { return fail("cannot open " + url + ": " + why); };
  std::string_view rest(url);
  for (std::size_t i = 0; i < rest.size(); ++i)
    if (is_control(rest, i)) return refuse("it holds a space or a control character");
  std::size_t colon = rest.find(':');
  std::string_view scheme = rest.substr(0, colon);
  if (colon == std::string_view::npos || !(iequals(scheme, "http") || iequals(scheme, "https")))
    return refuse("only http and https addresses are opened");
  rest.remove_prefix(colon + 1);
  if (!rest.starts_with("//")) return refuse("it names no valid host");
  rest.remove_prefix(2);
  // A backslash ends the authority as it does in browsers for web addresses.
  std::string_view authority = rest.substr(0, rest.find_first_of("/?#\\"));
  std::size_t at = authority.rfind('@');
  if (at != std::string_view::npos) authority.remove_prefix(at + 1);
  if (host_of(authority).empty()) return refuse("it names no valid host");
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
