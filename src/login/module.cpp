#include "login/module.h"

#include <exception>

#include "login/login.h"

namespace plix::login {
namespace {

// No exception may leave the module: whatever a library throws becomes an error.
Status awsEntry(const Options& options) {
  try {
    return AWS(options);
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    return Fail("unexpected failure in the login");
  }
}

}  // namespace
}  // namespace plix::login

extern "C" __attribute__((visibility("default"))) const void* plix_login_module() {
  static const plix::login::Module module{&plix::login::awsEntry};
  return &module;
}
