#include "backend/src/sign_in/sign_in.h"

namespace quillbox {

void sign_in(shell::App&, std::string, SignInDone done) { done(shell::fail("sign_in is not available")); }

}  // namespace quillbox
