#pragma once

#include <map>
#include <optional>
#include <string>

namespace plix::test {

/// Sets (value) or unsets (nullopt) environment variables of this process and
/// restores their earlier state when it goes away. For unit tests of code that
/// reads the environment itself.
class ScopedEnv {
 public:
  explicit ScopedEnv(const std::map<std::string, std::optional<std::string>>& changes);
  ScopedEnv(const std::string& name, const std::optional<std::string>& value) : ScopedEnv({{name, value}}) {}
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::map<std::string, std::optional<std::string>> saved_;
};

}  // namespace plix::test
