/*
 * Checks the completion scripts that plix prints for bash and zsh by running them in real shells.
 * The bash tests go through bashComplete, which turns a list of command lines into one script and
 * returns one result line for each, so a whole table is compared as a single string. The zsh test
 * types into a pseudo-terminal instead, because zsh completes inside its line editor and the
 * result can only be seen on the screen. The last test runs the complete command itself, without a
 * shell, for its argument errors. The tests share no state.
 */
#include <gtest/gtest.h>

#include "support/pty.h"
#include "support/run.h"

namespace plix::test {
namespace {

// Completes each line in a real bash with the bash-completion package loaded,
// printing "<words>: <candidates>" per line.
std::string bashComplete(const std::vector<std::string>& lines) {
  // Reads the completion function's name from "complete -p plix", then calls it through c(), which
  // sets the COMP_ variables bash would set for a Tab at the end of the line. COMP_CWORD is the
  // index of the last word: "plix version --" has three words, so it is 2.
  std::string script =
      "source /usr/share/bash-completion/bash_completion\n"
      "source <('" +
      PlixBinary() +
      "' complete bash)\n"
      "fn=$(complete -p plix | sed -E 's/.* -F ([^ ]+) .*/\\1/')\n"
      "c() { COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); COMP_LINE=\"$*\"; COMP_POINT=${#COMP_LINE};"
      " COMPREPLY=(); $fn; echo \"$*: ${COMPREPLY[*]}\"; }\n";
  // The line goes into the script unquoted, so the shell splits it into words itself. A trailing
  // '' therefore becomes an empty last word, the state after typing a space, and "$*" prints it as
  // nothing: "plix complete : bash zsh".
  for (const auto& line : lines) script += "c " + line + "\n";
  return Sh(script);
}

TEST(Complete, BashCompletesCommandsAliasesFlagsAndArguments) {
  std::string out = bashComplete({
      "plix c",
      "plix comp",
      "plix -r x ve",
      "plix version --",
      "plix version -",
      "plix complete ''",
      "plix help ve",
      "plix version --output ''",
  });
  // The comparison is exact, so the order of the candidates counts as well as their presence.
  EXPECT_EQ(out,
            "plix c: commit cm complete\n"
            "plix comp: complete\n"
            "plix -r x ve: version\n"
            "plix version --: --config --help --output --repository --short\n"
            "plix version -: --config -c --help -h --output -o --repository -r --short\n"
            "plix complete : bash zsh\n"
            "plix help ve: version\n"
            "plix version --output : \n");
  // Aliases lead to their command's flags.
  EXPECT_NE(bashComplete({"plix cm --"}).find("--push"), std::string::npos);
}

TEST(Complete, BashOffersFixedFlagValuesAndNoFlagsAfterTheDashes) {
  // Bash breaks a typed "--format=x" at the equals sign, so the lines with a separate = stand for
  // that form.
  std::string out = bashComplete({
      "plix analyze --format ''",
      "plix analyze --fail-on w",
      "plix analyze --format = ''",
      "plix analyze --fail-on = n",
      "plix rel changelog --format ''",
      "plix cm --type f",
      "plix commit -- --",
      "plix commit -m x -- ''",
      "plix --",
  });
  EXPECT_EQ(out,
            "plix analyze --format : text json sarif\n"
            "plix analyze --fail-on w: warning\n"
            "plix analyze --format = : text json sarif\n"
            "plix analyze --fail-on = n: none\n"
            "plix rel changelog --format : text json\n"
            "plix cm --type f: feat fix\n"
            "plix commit -- --: \n"
            "plix commit -m x -- : \n"
            "plix --: --config --help --repository --version\n");
}

TEST(Complete, CommitOffersItsSubCommandsWithTheirOwnFlags) {
  EXPECT_EQ(
      bashComplete({"plix commit ch", "plix cm hook ''", "plix commit check --m", "plix commit hook install --f"}),
      "plix commit ch: check\n"
      "plix cm hook : install uninstall\n"
      "plix commit check --m: --message --message-file\n"
      "plix commit hook install --f: --force\n");
  // The composer's flags stay its own; --repository is shared.
  std::string check = bashComplete({"plix commit check --"});
  // Both searches run on one output, which is printed on failure.
  EXPECT_EQ(check.find("--push"), std::string::npos) << check;
  EXPECT_NE(check.find("--repository"), std::string::npos) << check;
}

TEST(Complete, ZshCompletesInAnInteractiveShell) {
  // The -f option keeps zsh from reading the user's startup files, which could change the prompt
  // or the key bindings.
  PtySession zsh("zsh", {"-f", "-i"}, RunOptions{.Env = {{"TERM", "dumb"}}});
  // The word is typed as lo''aded so that the terminal's echo of the command does not contain
  // "loaded". Expect can then match only what echo prints after the completion is set up.
  zsh.Send("PS1='> '; autoload -U compinit && compinit -u; source <('" + PlixBinary() +
           "' complete zsh); echo lo''aded\r");
  ASSERT_TRUE(zsh.Expect("loaded"));
  zsh.Send("plix vers\t");
  EXPECT_TRUE(zsh.Expect("plix version "));
  // Continues the line that the previous Tab completed to "plix version ".
  zsh.Send("--o\t");
  EXPECT_TRUE(zsh.Expect("--output "));
  // The \x15 is Ctrl-U, which clears the line left by the previous step.
  zsh.Send(
      "\x15"
      "plix complete \t");
  EXPECT_TRUE(zsh.Expect("bash  zsh"));
  zsh.Send(
      "\x15"
      "plix -r . he\t");
  EXPECT_TRUE(zsh.Expect("help "));
  zsh.Send(
      "\x15"
      "plix analyze --fail-on w\t");
  EXPECT_TRUE(zsh.Expect("plix analyze --fail-on warning "));
  zsh.Send(
      "\x15"
      "plix analyze --format=sa\t");
  EXPECT_TRUE(zsh.Expect("--format=sarif "));
  // The literal is split after \x15 because a hex escape takes every hex digit that follows, and
  // the e of "exit" is one.
  zsh.Send(
      "\x15"
      "exit\r");
  EXPECT_EQ(zsh.Wait(), 0);
}

TEST(Complete, ArgumentRules) {
  RunResult none = RunPlix({"complete"});
  EXPECT_EQ(none.Status, 1);
  // The message comes twice, before the usage text and again as the last line, so the start and
  // the end are checked separately.
  EXPECT_TRUE(none.Err.starts_with("Error: accepts 1 arg(s), received 0\nUsage:\n  plix complete [flags]\n"));
  EXPECT_TRUE(none.Err.ends_with("\naccepts 1 arg(s), received 0\n"));
  EXPECT_TRUE(RunPlix({"complete", "bash", "zsh"}).Err.ends_with("\naccepts 1 arg(s), received 2\n"));
  RunResult fish = RunPlix({"complete", "fish"});
  EXPECT_EQ(fish.Status, 1);
  EXPECT_TRUE(fish.Err.ends_with("\ninvalid argument \"fish\" for \"plix complete\"\n"));
  for (const char* shell : {"bash", "zsh"}) {
    RunResult result = RunPlix({"complete", shell});
    EXPECT_EQ(result.Status, 0);
    EXPECT_EQ(result.Err, "");
    EXPECT_NE(result.Out.find("plix"), std::string::npos);
  }
}

}  // namespace
}  // namespace plix::test
