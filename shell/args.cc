#include "shell/args.h"

namespace shell {

ArgReader::ArgReader(const Invoke& call) : call_(call) {}

}  // namespace shell
