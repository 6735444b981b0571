// The application builder on the desktop shell.
#include "shell/builder.h"

#include "shell/gtk/gtk_app.h"

namespace shell {
namespace {

// Carries the second-instance callback until build copies it into the hooks. build tells
// facilities apart by their dynamic type, not by name().
class SingleInstanceFacility : public Facility {
 public:
  explicit SingleInstanceFacility(SecondInstanceCallback cb) : callback(std::move(cb)) {}
  std::string name() const override { return "single-instance"; }
  SecondInstanceCallback callback;
};

// Holds no data. It is a marker that makes build read the deep-link schemes from the context.
class DeepLinkFacility : public Facility {
 public:
  std::string name() const override { return "deep-link"; }
};

class OpenerFacility : public Facility {
 public:
  std::string name() const override { return "opener"; }
};

// The configured schemes of the deep-link facility: plugins."deep-link".desktop.schemes.
Result<std::vector<std::string>> deep_link_schemes(const AppContext& context) {
  // No deep-link settings, or settings without `desktop`, give an empty list. Only a present but
  // malformed `desktop.schemes` fails, and a single non-text entry fails the whole read.
  auto it = context.plugins.find("deep-link");
  if (it == context.plugins.end()) return std::vector<std::string>{};
  const nlohmann::json& settings = it->second;
  std::vector<std::string> schemes;
  if (!settings.is_object() || !settings.contains("desktop")) return schemes;
  const nlohmann::json& desktop = settings["desktop"];
  if (!desktop.is_object() || !desktop.contains("schemes") || !desktop["schemes"].is_array())
    return fail("facility deep-link: desktop.schemes must be an array of texts");
  for (const auto& scheme : desktop["schemes"]) {
    if (!scheme.is_string()) return fail("facility deep-link: a scheme is not a text");
    std::string lower = scheme.get<std::string>();
    // Lowercases each byte with std::tolower, so "MyApp" is stored as "myapp". The cast keeps a
    // negative char out of tolower.
    for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    schemes.push_back(lower);
  }
  return schemes;
}

}  // namespace

std::unique_ptr<Facility> single_instance_facility(SecondInstanceCallback on_second_instance) {
  return std::make_unique<SingleInstanceFacility>(std::move(on_second_instance));
}
std::unique_ptr<Facility> deep_link_facility() { return std::make_unique<DeepLinkFacility>(); }
std::unique_ptr<Facility> opener_facility() { return std::make_unique<OpenerFacility>(); }

// Holds everything build hands to the application besides the managed state, which lives in
// `state_` from construction onwards.
struct Builder::Parts {
  std::vector<std::unique_ptr<Facility>> facilities;
  gtk::Hooks hooks;
};

Builder::Builder() : state_(std::make_shared<StateStore>()), parts_(std::make_unique<Parts>()) {}
Builder::~Builder() = default;
Builder::Builder(Builder&&) noexcept = default;

Builder& Builder::plugin(std::unique_ptr<Facility> facility) {
  parts_->facilities.push_back(std::move(facility));
  return *this;
}
Builder& Builder::invoke_handler(InvokeHandler handler) {
  parts_->hooks.invoke = std::move(handler);
  return *this;
}
Builder& Builder::setup(SetupHook hook) {
  parts_->hooks.setup = std::move(hook);
  return *this;
}
Builder& Builder::on_window_event(WindowEventHook hook) {
  // Window-event hooks accumulate, whereas invoke_handler and setup replace any earlier hook.
  parts_->hooks.window_events.push_back(std::move(hook));
  return *this;
}

Result<std::unique_ptr<RunningApp>> Builder::build(AppContext context) {
  // The hooks are moved out, so they go to this one application. The single-instance fields must
  // be set before the application is constructed with them, which is why the facilities are
  // scanned once before init.
  gtk::Hooks hooks = std::move(parts_->hooks);
  for (const auto& facility : parts_->facilities) {
    if (auto* single = dynamic_cast<SingleInstanceFacility*>(facility.get())) {
      hooks.single_instance = true;
      hooks.second_instance = single->callback;
    }
  }
  auto app = std::make_unique<gtk::GtkShellApp>(state_, std::move(context), std::move(hooks));
  // The shell itself is initialised before any facility starts.
  if (Status shell_ready = app->init(); !shell_ready) return fail(shell_ready.error());
  // Facilities start in the order added; the first failure fails the build.
  for (const auto& facility : parts_->facilities) {
    if (dynamic_cast<SingleInstanceFacility*>(facility.get())) {
      // Registering here keeps the single-instance step in its place in the order the facilities
      // were added.
      if (Status registered = app->register_instance(); !registered)
        return fail(registered.error());
    } else if (dynamic_cast<DeepLinkFacility*>(facility.get())) {
      auto schemes = deep_link_schemes(app->context());
      if (!schemes) return fail(schemes.error());
      app->set_deep_link_schemes(std::move(schemes).value());
    }
  }
  return std::unique_ptr<RunningApp>(std::move(app));
}

}  // namespace shell
