#include "shell/gtk/desktop_opener.h"

#include <gio/gio.h>

#include <algorithm>
#include <future>
#include <string_view>

#include "shell/url/host.h"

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

// Whether an authority without its user info names a web address's host and port: the host
// by the URL Standard's host parser ("[::1]:8080", "例え.jp" and "h%41st" pass; "a%3Cb", "[:]",
// "1.2.3.256" and "xn--a.com" do not), the port empty or a number up to 65535.
bool is_web_host_and_port(std::string_view authority) {
  std::size_t port_at = authority.starts_with('[') ? authority.find(']') : 0;
  if (port_at == std::string_view::npos) return false;
  port_at = authority.find(':', port_at);
  std::string_view host = authority.substr(0, port_at);
  std::string_view port = port_at == std::string_view::npos ? "" : authority.substr(port_at + 1);
  if (port.find_first_not_of("0123456789") != std::string_view::npos) return false;
  unsigned long number = 0;
  for (char c : port) {
    number = number * 10 + static_cast<unsigned long>(c - '0');
    if (number > 65535) return false;
  }
  return !host.empty() && url::parse_host(host, false).ok();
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
  if (!is_web_host_and_port(authority)) return refuse("it names no valid host");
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
