#include "cmd/root/root.h"

#include <gtest/gtest.h>

namespace plix::cmd {
namespace {

std::unique_ptr<cli::Command> newRoot() {
  return NewPlixCommand(std::make_shared<StringInStream>(""), std::make_shared<StringOutStream>(),
                        std::make_shared<StringOutStream>());
}

// The root finds its commands by names and aliases it is given beside their
// constructors; each word a constructor gives must find that command.
TEST(NewPlixCommand, FindsEveryCommandByTheNameAndAliasesItsConstructorGives) {
  auto listed = newRoot();
  ASSERT_GE(listed->Commands().size(), 6u);
  for (const auto& command : listed->Commands()) {
    std::vector<std::string> words{command->Name()};
    words.insert(words.end(), command->Aliases.begin(), command->Aliases.end());
    for (const std::string& word : words) {
      auto fresh = newRoot();  // nothing built yet
      auto found = fresh->Find({word});
      ASSERT_TRUE(found) << word << ": " << found.error().Text();
      EXPECT_EQ(found->Cmd->CommandPath(), command->CommandPath()) << word;
    }
  }
}

}  // namespace
}  // namespace plix::cmd
