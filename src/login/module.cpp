/*
 * Hands the login's operations to the program that loads this library. The loader calls the C
 * function at the end and gets a table of function pointers; each entry passes its arguments
 * through guarded to the login function behind it, so a returned failure and a thrown exception
 * both arrive as a Status.
 */
#include "login/module.h"

#include <exception>

#include "login/login.h"

namespace plix::login {
namespace {

// No exception may leave the module: whatever a library throws becomes an error.
template <typename Operation>
Status guarded(Operation operation) {
  try {
    return operation();
  } catch (const std::exception& e) {
    return Fail(e.what());
  } catch (...) {
    // Reached by a thrown value not derived from std::exception, which has no text to pass on.
    return Fail("unexpected failure in the login");
  }
}

Status awsEntry(const Options& options, OutStream& out) {
  return guarded([&] { return AWS(options, out); });
}

Status awsIfExpiredEntry(const Options& options, std::optional<std::string> minValid, OutStream& out) {
  return guarded([&] { return AWSIfExpired(options, std::move(minValid), out); });
}

Status credentialProcessEntry(const Options& options, OutStream& out) {
  return guarded([&] { return CredentialProcess(options, out); });
}

Status awsRolesEntry(const Options& options, const RolesOptions& roles, OutStream& out, OutStream& err) {
  return guarded([&] { return AWSRoles(options, roles, out, err); });
}

Status consoleEntry(const Options& options, const SessionUseOptions& use, OutStream& out) {
  return guarded([&] { return Console(options, use, out); });
}

Status execEntry(const Options& options, const SessionUseOptions& use) {
  return guarded([&] { return Exec(options, use); });
}

Status logoutEntry(const Options& options, const LogoutOptions& logout, OutStream& out) {
  return guarded([&] { return Logout(options, logout, out); });
}

}  // namespace
}  // namespace plix::login

extern "C" __attribute__((visibility("default"))) const void* plix_login_module() {
  // The initializers are matched to Module's fields by position. The first and third entries have
  // the same type, so swapping them would still compile. Being static, the table outlives the
  // call.
  static const plix::login::Module kModule{
      &plix::login::awsEntry,      &plix::login::awsIfExpiredEntry, &plix::login::credentialProcessEntry,
      &plix::login::awsRolesEntry, &plix::login::consoleEntry,      &plix::login::execEntry,
      &plix::login::logoutEntry};
  return &kModule;
}
