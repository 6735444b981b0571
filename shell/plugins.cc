#include "shell/plugins.h"

#include "shell/acl/acl.h"

namespace shell {

void handle_plugin_command(PluginHost&, Invoke& call, bool) {
  call.reply.reject("Command " + call.command + " not allowed by ACL");
}

}  // namespace shell
