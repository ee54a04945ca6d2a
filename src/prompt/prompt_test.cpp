/*
 * Runs the prompt on a real pseudo-terminal and checks the stored answers, the errors, the screen
 * output and the mode the terminal is left in. The fixture lets AskOn work on the slave side in a
 * background thread while the test types on the master side and gathers what is drawn in one
 * growing string. A test starts the questions, waits for their text and only then sends keys,
 * because text on screen shows that raw mode is on. Taking the status comes last, and it also
 * makes the answers written by the other thread readable.
 */
#include "prompt/prompt.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <map>
#include <string>
#include <vector>

namespace plix::prompt {
namespace {

using namespace std::chrono_literals;

const std::string kUp = "\x1b[A";
const std::string kDown = "\x1b[B";
const std::string kLeft = "\x1b[D";
const std::string kRight = "\x1b[C";
const std::string kHome = "\x1b[H";
const std::string kBackspace = "\x7f";
const std::string kCtrlC = "\x03";
const std::string kCtrlD = "\x04";

// Asks questions on a real pseudo-terminal in the background while the test
// types on the other side, as a user would.
class PromptTest : public ::testing::Test {
 protected:
  // Table tests call this again for each case, so the output and answers of the case before are
  // cleared. The fixed 24 by 80 size keeps wrapping and paging the same everywhere, and before_
  // records the mode the prompt has to bring back.
  void SetUp() override {
    winsize size{};
    size.ws_row = 24;
    size.ws_col = 80;
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, &size), 0);
    tcgetattr(slave_, &before_);
    answers_.clear();
    screen_.clear();
  }
  // Waits for the background thread before closing the descriptors it works on. Once Finish has
  // taken the result, the future is no longer valid and there is nothing to wait for.
  void TearDown() override {
    if (asking_.valid()) asking_.wait();
    close(master_);
    close(slave_);
  }

  // The questions move into a member because the thread reads them after this call has returned.
  // The record points into answers_, whose strings stay in place as names are added, since a
  // std::map does not relocate its elements.
  void Start(std::vector<Question> questions) {
    questions_ = std::move(questions);
    asking_ = std::async(std::launch::async, [this] {
      Record record;
      for (const Question& question : questions_) record.emplace_back(question.Name, &answers_[question.Name]);
      return AskOn(slave_, questions_, record);
    });
  }

  // Types keys once the prompt shows waiting text, then returns how asking ended.
  Status Finish(const std::string& keys) {
    Send(keys);
    // A prompt that still waits gets a Ctrl-C, so that the get below can return.
    if (asking_.wait_for(10s) != std::future_status::ready) {
      ADD_FAILURE() << "prompt still waiting; screen:\n" << screen_;
      Send(kCtrlC);
    }
    Drain();
    return asking_.get();
  }

  void Send(const std::string& keys) {
    // The prompt reads keys one by one; sending all at once also proves
    // that key sequences are split correctly.
    ASSERT_EQ(write(master_, keys.data(), keys.size()), static_cast<ssize_t>(keys.size()));
  }

  // Waits until the screen output contains text.
  bool Expect(const std::string& text) {
    // The search covers all output since SetUp, so text already shown matches at once. To wait for
    // a later step, pass text which that step shows for the first time.
    auto deadline = std::chrono::steady_clock::now() + 10s;
    while (screen_.find(text) == std::string::npos) {
      if (std::chrono::steady_clock::now() > deadline) return false;
      readSome(100);
    }
    return true;
  }

  void Drain() {
    // Fifty milliseconds without output count as the end of drawing.
    while (readSome(50)) {
    }
  }

  std::string Stored(const std::string& name) { return answers_[name]; }

  int master_ = -1;
  int slave_ = -1;
  termios before_{};
  std::string screen_;

 private:
  bool readSome(int timeoutMs) {
    pollfd ready{master_, POLLIN, 0};
    if (poll(&ready, 1, timeoutMs) <= 0) return false;
    char buffer[4096];
    ssize_t n = read(master_, buffer, sizeof buffer);
    if (n <= 0) return false;
    screen_.append(buffer, static_cast<size_t>(n));
    return true;
  }

  std::vector<Question> questions_;
  std::map<std::string, std::string> answers_;
  std::future<Status> asking_;
};

Question selectOf(std::vector<std::string> options, std::string preselected = "") {
  return Question{.Name = "answer",
                  .Prompt = Kind::Select,
                  .Message = "Pick:",
                  .Options = std::move(options),
                  .Default = std::move(preselected)};
}

// From table, the keys k, up, down, down pass json, text and json and end on table, which crosses
// the top edge in both directions. Keys without a meaning leave the highlight where it is.
TEST_F(PromptTest, SelectMovesWithArrowsAndLettersAndWrapsAround) {
  struct Case {
    std::string keys;
    std::string preselected;
    std::string want;
  } cases[] = {
      {"\r", "", "json"},
      {"\r", "table", "table"},
      {"\r", "not an option", "json"},
      {kDown + "\r", "", "table"},
      {"jj\r", "", "text"},
      {"jjj\r", "", "json"},
      {kUp + "\r", "", "text"},
      {"k" + kUp + kDown + kDown + "\r", "table", "table"},
      {"xq?\r", "", "json"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys + " from " + c.preselected);
    // Gives each case a fresh terminal. The first pass closes the one the framework opened, and
    // the framework's own TearDown closes the last.
    TearDown();
    SetUp();
    Start({selectOf({"json", "table", "text"}, c.preselected)});
    ASSERT_TRUE(Expect("Pick:"));
    ASSERT_TRUE(Finish(c.keys));
    EXPECT_EQ(Stored("answer"), c.want);
  }
}

TEST_F(PromptTest, SelectOfferingOtherAsksForTheUsersOwnText) {
  Question question = selectOf({"json", "table", kOther});
  question.Validate = Required;
  Start({question});
  ASSERT_TRUE(Expect("Pick:"));
  // Two steps down from json reach kOther, the third entry.
  Send(kDown + kDown + "\r");
  ASSERT_TRUE(Expect("OTHER Pick:"));
  Send("\r");  // the select's own check applies to the text
  ASSERT_TRUE(Expect("Value is required"));
  ASSERT_TRUE(Finish("yaml\r"));
  EXPECT_EQ(Stored("answer"), "yaml");

  // Given other than at the terminal, any one line is accepted.
  EXPECT_EQ(Accept(question, "csv"), "csv");
  EXPECT_FALSE(Accept(question, "a\nb"));
  EXPECT_FALSE(Accept(selectOf({"json", "table"}), "csv"));
}

// Ten steps down from entry 3 end at entry 13, which is not on the first page, so the list must
// scroll to show it highlighted.
TEST_F(PromptTest, SelectHighlightsPreselectedEntryAndScrollsLongLists) {
  std::vector<std::string> options;
  for (int i = 1; i <= 20; ++i) options.push_back("entry " + std::to_string(i));
  Start({selectOf(options, "entry 3")});
  ASSERT_TRUE(Expect("> entry 3"));
  EXPECT_EQ(screen_.find("entry 8"), std::string::npos) << "only one page is shown";
  std::string keys;
  for (int i = 0; i < 10; ++i) keys += kDown;
  ASSERT_TRUE(Finish(keys + "\r"));
  EXPECT_EQ(Stored("answer"), "entry 13");
  EXPECT_NE(screen_.find("> entry 13"), std::string::npos);
  EXPECT_NE(screen_.find("Pick: \x1b[0m\x1b[36mentry 13"), std::string::npos) << "the answer stays on screen";
}

// In the accented case, three steps left put the cursor right after the two-byte letter, one
// Backspace removes both bytes, and the e takes their place. Ctrl-W (0x17) drops "wor" but keeps
// the space before it. Ctrl-D deletes under the cursor here because the line is not empty. Two
// spaces are an answer, so they do not give way to the default.
TEST_F(PromptTest, InputEditsTheLine) {
  struct Case {
    std::string keys;
    std::string want;
  } cases[] = {
      {"hello\r", "hello"},
      {"hllo" + kHome + kRight + "e\r", "hello"},
      {"helo" + kLeft + "l\r", "hello"},
      {"hellox" + kBackspace + "\r", "hello"},
      {"xhello" + kHome + "\x1b[3~\r", "hello"},
      {"hello" + kHome + kCtrlD + "\r", "ello"},
      {"abc\x15hello\r", "hello"},
      {"hello wor\x17world\r", "hello world"},
      {"hey\x01\x0bhello\r", "hello"},
      {"h\xc3\xa9llo" + kLeft + kLeft + kLeft + kBackspace + "e\r", "hello"},
      {"n\xc3\xa9" + kLeft + "e\r", "ne\xc3\xa9"},
      {kBackspace + kLeft + "\r", "default"},
      {"  \r", "  "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    Start({Question{.Name = "answer", .Message = "Name:", .Default = "default"}});
    ASSERT_TRUE(Expect("Name:"));
    ASSERT_TRUE(Finish(c.keys));
    EXPECT_EQ(Stored("answer"), c.want);
  }
}

// The question mark typed on the empty line is used up by the help, which is why 1?2 is stored
// without another one in front.
TEST_F(PromptTest, InputShowsDefaultAndHelpOnQuestionMark) {
  Start({Question{.Name = "issue", .Message = "Issue:", .Default = "none", .Help = "Use commas between issues."}});
  ASSERT_TRUE(Expect("(none) "));
  ASSERT_TRUE(Expect("[? for help]"));
  EXPECT_EQ(screen_.find("Use commas"), std::string::npos);
  Send("?");
  ASSERT_TRUE(Expect("Use commas between issues."));
  ASSERT_TRUE(Finish("1?2\r"));
  EXPECT_EQ(Stored("issue"), "1?2") << "a question mark inside the answer is text";
}

TEST_F(PromptTest, QuestionMarkIsTextWithoutHelp) {
  Start({Question{.Name = "answer", .Message = "Why:"}});
  ASSERT_TRUE(Expect("Why:"));
  ASSERT_TRUE(Finish("?\r"));
  EXPECT_EQ(Stored("answer"), "?");
}

TEST_F(PromptTest, RequiredRefusesEmptyAnswerAndAsksAgain) {
  Start({Question{.Name = "answer", .Message = "Description:", .Validate = Required}});
  ASSERT_TRUE(Expect("Description:"));
  Send("\r");
  ASSERT_TRUE(Expect("Value is required"));
  ASSERT_TRUE(Finish("fixed it\r"));
  EXPECT_EQ(Stored("answer"), "fixed it");
}

// Finishing after text takes three Enters: one ends the line, two more give the empty lines. A
// single empty line between texts is kept. Trimming touches just the ends of the whole answer, and
// keys after the second empty line are not part of it.
TEST_F(PromptTest, MultilineEndsOnTwoEmptyLinesAndIsTrimmed) {
  struct Case {
    std::string keys;
    std::string want;
  } cases[] = {
      {"\r\r", ""},
      {"one\r\r\r", "one"},
      {"  one\rtwo  \r\r\r", "one\ntwo"},
      {"one\r\rtwo\r\r\r", "one\n\ntwo"},
      {"\r\rignored", ""},
      {"\ron" + kBackspace + "ne\r\r\r", "one"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.keys);
    TearDown();
    SetUp();
    Start({Question{.Name = "answer", .Prompt = Kind::Multiline, .Message = "Notes:"}});
    ASSERT_TRUE(Expect("Notes:"));
    ASSERT_TRUE(Finish(c.keys));
    EXPECT_EQ(Stored("answer"), c.want);
  }
}

// Calls AskOn itself, since Start builds a record with the exact question names and these must
// differ in case. The transform cuts at the first space, so "fix | bug" is stored as "fix".
TEST_F(PromptTest, AsksInOrderIntoRecordFieldsIgnoringCaseAndTransforms) {
  std::string type;
  std::string scope;
  Record record{{"Type", &type}, {"Scope", &scope}};
  std::vector<Question> questions{
      Question{.Name = "type",
               .Prompt = Kind::Select,
               .Message = "Type:",
               .Options = {"feat | new", "fix | bug"},
               .Transform = [](const std::string& answer) { return answer.substr(0, answer.find(' ')); }},
      Question{.Name = "SCOPE", .Message = "Scope:"},
  };
  auto asking = std::async(std::launch::async, [&] { return AskOn(slave_, questions, record); });
  ASSERT_TRUE(Expect("Type:"));
  Send("j\r");
  ASSERT_TRUE(Expect("Scope:"));
  Send("api\r");
  ASSERT_EQ(asking.wait_for(10s), std::future_status::ready);
  ASSERT_TRUE(asking.get());
  EXPECT_EQ(type, "fix");
  EXPECT_EQ(scope, "api");
}

// Ctrl-D interrupts on an empty line even when the question has a default or when earlier lines of
// a multiline answer hold text. The field stays empty, so a partly typed answer is not handed
// over.
TEST_F(PromptTest, InterruptFailsAndRestoresTheTerminal) {
  struct Case {
    Question question;
    std::string keys;
  } cases[] = {
      {selectOf({"a", "b"}), kCtrlC},
      {selectOf({"a", "b"}), kCtrlD},
      {Question{.Name = "answer", .Message = "Name:"}, "abc" + kCtrlC},
      {Question{.Name = "answer", .Message = "Name:", .Default = "x"}, kCtrlD},
      {Question{.Name = "answer", .Prompt = Kind::Multiline, .Message = "Notes:"}, "one\r" + kCtrlD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.question.Message + " " + c.keys);
    TearDown();
    SetUp();
    Start({c.question});
    ASSERT_TRUE(Expect(c.question.Message));
    auto status = Finish(c.keys);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error().Text(), "interrupt");
    EXPECT_TRUE(status.error().Is(ErrInterrupt));
    EXPECT_EQ(Stored("answer"), "");
    termios after{};
    tcgetattr(slave_, &after);
    EXPECT_EQ(after.c_lflag, before_.c_lflag);
    EXPECT_EQ(after.c_iflag, before_.c_iflag);
    EXPECT_NE(screen_.rfind("\x1b[?25h"), std::string::npos) << "the cursor is shown again";
  }
}

// The signal ends a process, so the prompt runs in a forked child. The mode belongs to the
// terminal and not to a process, which lets the parent read it through its own descriptor before
// and after the kill.
TEST_F(PromptTest, SignalThatEndsTheProcessRestoresTheTerminalFirst) {
  pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    std::string field;
    (void)AskOn(slave_, {Question{.Name = "answer", .Message = "Name:"}}, {{"answer", &field}});
    // Leaves without running the exit handlers the child inherited from the test process.
    _exit(0);
  }
  ASSERT_TRUE(Expect("Name:"));
  termios during{};
  tcgetattr(slave_, &during);
  EXPECT_EQ(during.c_lflag & ICANON, 0u) << "the prompt runs in raw mode";
  kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM) << "the process still ends by the signal";
  termios after{};
  tcgetattr(slave_, &after);
  EXPECT_EQ(after.c_lflag, before_.c_lflag);
  EXPECT_EQ(after.c_iflag, before_.c_iflag);
}

// Terminal's destructor writes the show-cursor sequence after raw mode, so an empty screen also
// proves that raw mode was not entered.
TEST_F(PromptTest, RefusesBadQuestionListsBeforeAsking) {
  std::string field;
  auto noOptions = AskOn(slave_, {selectOf({})}, {{"answer", &field}});
  ASSERT_FALSE(noOptions);
  EXPECT_EQ(noOptions.error().Text(), "no options to choose from for \"Pick:\"");
  auto noField = AskOn(slave_, {Question{.Name = "other", .Message = "Other:"}}, {{"answer", &field}});
  ASSERT_FALSE(noField);
  EXPECT_EQ(noField.error().Text(), "no field for the answer to question \"other\"");
  Drain();
  EXPECT_EQ(screen_, "") << "nothing was shown";
}

// A pipe can be read but is no terminal, so it is refused with Terminal::Attach's message. Nothing
// is written to it, so a prompt that tried to read would hang here.
TEST(PromptNoTerminalTest, FailsAtOnceOnSomethingElse) {
  int fds[2];
  ASSERT_EQ(pipe(fds), 0);
  std::string field;
  auto status = AskOn(fds[0], {Question{.Name = "answer", .Message = "Name:"}}, {{"answer", &field}});
  close(fds[0]);
  close(fds[1]);
  ASSERT_FALSE(status);
  EXPECT_EQ(status.error().Text(), "cannot ask questions: not a terminal");
}

}  // namespace
}  // namespace plix::prompt
