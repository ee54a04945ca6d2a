/*
 * Asks questions on a terminal and stores the answers in the caller's fields, or checks an answer
 * that was given without asking. Ask and AskOn first match every question to a field, then askAll
 * puts the questions one by one through askOne. That picks the prompt for the kind of question,
 * repeats it while Validate refuses the answer, and applies Transform last. Each prompt is a loop
 * that redraws all its lines and then reads one key. Accept applies similar rules to a ready
 * answer and needs no terminal.
 */
#include "prompt/prompt.h"

#include <algorithm>
#include <cstdio>
#include <optional>

#include "base/ascii.h"
#include "base/text.h"
#include "prompt/terminal.h"

namespace plix::prompt {

// Returned by the prompts when the user interrupts or ends the input, so callers can tell a
// cancelled question from other failures.
const Error ErrInterrupt("interrupt", "interrupt");

namespace {

std::string bold(const std::string& text) { return "\x1b[1m" + text + "\x1b[0m"; }
std::string cyan(const std::string& text) { return "\x1b[36m" + text + "\x1b[0m"; }
std::string red(const std::string& text) { return "\x1b[31m" + text + "\x1b[0m"; }

// Adds the space after the message only when it lacks one, so a message may come with or without
// it.
std::string header(const Question& question) {
  std::string message = question.Message;
  if (message.empty() || message.back() != ' ') message += ' ';
  return "\x1b[1;32m?\x1b[0m " + bold(message);
}

// The lines a prompt shows above its question: a refusal and the help text.
std::vector<std::string> notices(const Question& question, const std::optional<std::string>& refusal, bool showHelp) {
  std::vector<std::string> lines;
  if (refusal) lines.push_back(red("X Sorry, your reply was invalid: " + *refusal));
  if (showHelp) lines.push_back(cyan("i " + question.Help));
  return lines;
}

// The question line of a text prompt, with the default when there is one.
std::string textHeader(const Question& question) {
  std::string prompt = header(question);
  if (!question.Default.empty()) prompt += "(" + question.Default + ") ";
  return prompt;
}

// A "?" typed before anything else shows the help, when there is one.
bool asksForHelp(const Key& key, bool nothingTyped, const Question& question, bool helpShown) {
  return key.Is == Key::Char && key.Text == "?" && nothingTyped && !question.Help.empty() && !helpShown;
}

// One line of text being typed, kept as code points so that the cursor moves
// over whole characters.
class LineEditor {
 public:
  // True when the key was an editing key.
  bool Handle(const Key& key) {
    // Every editing key returns true even when it changes nothing, such as Backspace at the start
    // of the line; Enter and the other keys not listed return false.
    switch (key.Is) {
      case Key::Char:
        // Inserts in front of the cursor and moves it past the new character, so typing in the
        // middle of a line keeps its order.
        chars_.insert(chars_.begin() + static_cast<std::ptrdiff_t>(pos_++), key.Text);
        return true;
      case Key::Backspace:
        if (pos_ > 0) chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(--pos_));
        return true;
      case Key::Delete:
      // End of input acts as Delete here because the text prompts deal with it themselves while
      // the line is empty.
      case Key::EndOfInput:
        if (pos_ < chars_.size()) chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(pos_));
        return true;
      case Key::Left:
        // The comparison counts as 1 or 0, so the cursor stops at the start of the line and the
        // unsigned position cannot wrap around.
        pos_ -= pos_ > 0;
        return true;
      case Key::Right:
        pos_ += pos_ < chars_.size();
        return true;
      case Key::Home:
        pos_ = 0;
        return true;
      case Key::End:
        pos_ = chars_.size();
        return true;
      case Key::KillStart:
        chars_.erase(chars_.begin(), chars_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = 0;
        return true;
      case Key::KillEnd:
        chars_.resize(pos_);
        return true;
      case Key::KillWord: {
        // Skips the spaces before the cursor, then the word before them. With "ab cd" and two
        // spaces after it, the cursor at 7 goes to 5 and then to 3, which leaves "ab " with its
        // space.
        size_t start = pos_;
        while (start > 0 && chars_[start - 1] == " ") --start;
        while (start > 0 && chars_[start - 1] != " ") --start;
        chars_.erase(chars_.begin() + static_cast<std::ptrdiff_t>(start),
                     chars_.begin() + static_cast<std::ptrdiff_t>(pos_));
        pos_ = start;
        return true;
      }
      default:
        return false;
    }
  }
  bool Empty() const { return chars_.empty(); }
  std::string Text() const { return Join(chars_, ""); }
  // Counts screen columns and not characters, as some characters take two columns and others none.
  size_t CursorWidth() const {
    size_t width = 0;
    for (size_t i = 0; i < pos_; ++i) width += DisplayWidth(chars_[i]);
    return width;
  }

 private:
  std::vector<std::string> chars_;
  // Index of the character under the cursor, from 0 up to and including chars_.size(), which is
  // the place behind the last one.
  size_t pos_ = 0;
};

// Needs at least one option, since it indexes the list without a check; fieldsOf refuses a Select
// without any.
Result<std::string> askSelect(Terminal& terminal, const Question& question, const std::optional<std::string>& refusal) {
  const auto& options = question.Options;
  auto preselected = std::find(options.begin(), options.end(), question.Default);
  // A default that is not among the options falls back to the first one.
  size_t selected = preselected == options.end() ? 0 : static_cast<size_t>(preselected - options.begin());
  size_t top = 0;
  bool showHelp = false;
  for (;;) {
    // The list must fit on the screen to be redrawn in place.
    size_t page = std::clamp<size_t>(static_cast<size_t>(std::max(terminal.Rows() - 4, 1)), 1, 7);
    // Seven entries are shown at most: 24 rows allow 20, cut to 7, while 8 rows leave room for 4.
    // A shorter list then lowers the number further.
    page = std::min(page, options.size());
    if (selected < top) top = selected;
    // Scrolls just far enough to make the selected entry the last one shown: with 7 on a page,
    // moving down from entry 6 to 7 sets top to 1. The line above does the same for moves up past
    // the first one shown.
    if (selected >= top + page) top = selected + 1 - page;

    std::vector<std::string> lines = notices(question, refusal, showHelp);
    std::string hint = "[Use arrows to move, enter to select";
    if (!question.Help.empty() && !showHelp) hint += ", ? for more help";
    lines.push_back(header(question) + cyan(hint + "]"));
    for (size_t i = top; i < top + page; ++i) {
      lines.push_back(i == selected ? cyan("> " + options[i]) : "  " + options[i]);
    }
    terminal.Draw(lines, std::nullopt);

    PLIX_TRY(key, terminal.ReadKey());
    switch (key.Is) {
      case Key::Interrupt:
      case Key::EndOfInput:
        return Fail(ErrInterrupt);
      case Key::Enter:
        return options[selected];
      case Key::Up:
        // Wraps from the first entry to the last; the test for 0 comes first because the index is
        // unsigned.
        selected = selected == 0 ? options.size() - 1 : selected - 1;
        break;
      case Key::Down:
        selected = selected + 1 == options.size() ? 0 : selected + 1;
        break;
      case Key::Char:
        if (key.Text == "k") selected = selected == 0 ? options.size() - 1 : selected - 1;
        if (key.Text == "j") selected = selected + 1 == options.size() ? 0 : selected + 1;
        if (key.Text == "?" && !question.Help.empty()) showHelp = true;
        break;
      default:
        break;
    }
  }
}

// Starts with an empty line on each call, so after a refusal the answer is typed anew below the
// reason.
Result<std::string> askInput(Terminal& terminal, const Question& question, const std::optional<std::string>& refusal) {
  LineEditor editor;
  bool showHelp = false;
  for (;;) {
    std::vector<std::string> lines = notices(question, refusal, showHelp);
    std::string prompt = textHeader(question);
    if (!question.Help.empty() && !showHelp) prompt += cyan("[? for help]") + " ";
    lines.push_back(prompt + editor.Text());
    terminal.Draw(lines, Cursor{lines.size() - 1, DisplayWidth(prompt) + editor.CursorWidth()});

    PLIX_TRY(key, terminal.ReadKey());
    // End of input cancels only while nothing is typed; otherwise it reaches the editor and
    // deletes the character under the cursor.
    if (key.Is == Key::Interrupt || (key.Is == Key::EndOfInput && editor.Empty())) return Fail(ErrInterrupt);
    if (key.Is == Key::Enter) return editor.Empty() ? question.Default : editor.Text();
    // Once the help is shown, or something is typed, a "?" is an ordinary character and goes into
    // the answer.
    if (asksForHelp(key, editor.Empty(), question, showHelp)) {
      showHelp = true;
      continue;
    }
    editor.Handle(key);
  }
}

// Collects finished lines in done, which can no longer be edited, and edits only the current one.
Result<std::string> askMultiline(Terminal& terminal, const Question& question,
                                 const std::optional<std::string>& refusal) {
  std::vector<std::string> done;
  LineEditor editor;
  bool showHelp = false;
  for (;;) {
    std::vector<std::string> lines = notices(question, refusal, showHelp);
    std::string prompt = textHeader(question);
    std::string hint = "[Enter 2 empty lines to finish";
    if (!question.Help.empty() && !showHelp) hint += ", ? for help";
    lines.push_back(prompt + cyan(hint + "]"));
    lines.insert(lines.end(), done.begin(), done.end());
    lines.push_back(editor.Text());
    terminal.Draw(lines, Cursor{lines.size() - 1, editor.CursorWidth()});

    PLIX_TRY(key, terminal.ReadKey());
    // Ending the input on an empty line cancels the whole prompt, including the lines already
    // entered.
    if (key.Is == Key::Interrupt || (key.Is == Key::EndOfInput && editor.Empty())) return Fail(ErrInterrupt);
    if (asksForHelp(key, done.empty() && editor.Empty(), question, showHelp)) {
      showHelp = true;
      continue;
    }
    if (key.Is != Key::Enter) {
      editor.Handle(key);
      continue;
    }
    // Ends on the second empty line in a row, so a single one may separate paragraphs: "a", "", ""
    // finishes at the third Enter. It is worked out before the push, while done.back() is still
    // the previous line.
    bool finished = editor.Empty() && !done.empty() && done.back().empty();
    done.push_back(editor.Text());
    editor = LineEditor();
    if (finished) {
      // Trimming removes the two closing empty lines along with other space around the text; when
      // nothing remains, the default is the answer.
      std::string answer(TrimSpace(Join(done, "\n")));
      return answer.empty() ? question.Default : answer;
    }
  }
}

Result<std::string> askOne(Terminal& terminal, const Question& question);

// The text question that the kOther entry of a Select leads to.
Question otherInput(const Question& select) {
  // Options and Default are not carried over, so the preselected entry of the list cannot become
  // the typed text. Validate and Transform are, so the text meets the same rules as a listed
  // choice.
  return {.Name = select.Name,
          .Prompt = Kind::Input,
          .Message = "OTHER " + select.Message,
          .Help = select.Help,
          .Validate = select.Validate,
          .Transform = select.Transform};
}

// Asks until the answer is accepted, then leaves the question with its answer on screen.
Result<std::string> askOne(Terminal& terminal, const Question& question) {
  // Holds the reason of the last refusal, which the next round shows above the question.
  std::optional<std::string> refusal;
  for (;;) {
    Result<std::string> answer;
    switch (question.Prompt) {
      case Kind::Select:
        answer = askSelect(terminal, question, refusal);
        break;
      case Kind::Input:
        answer = askInput(terminal, question, refusal);
        break;
      case Kind::Multiline:
        answer = askMultiline(terminal, question, refusal);
        break;
    }
    // A cancelled prompt or a terminal failure ends the question; only a refusal by Validate asks
    // again.
    if (!answer) return answer;
    if (question.Prompt == Kind::Select && *answer == kOther) {
      // The choice stays on screen above the text that answers instead.
      terminal.Commit({header(question) + cyan(*answer)});
      // The kOther entry itself is neither validated nor transformed. The new question is an
      // Input, so this goes no deeper than one level.
      return askOne(terminal, otherInput(question));
    }
    if (question.Validate) {
      if (auto valid = question.Validate(*answer); !valid) {
        refusal = valid.error().Text();
        continue;
      }
    }
    std::vector<std::string> lines;
    for (const std::string& line : Split(*answer, "\n")) {
      lines.push_back(lines.empty() ? header(question) + cyan(line) : cyan(line));
    }
    terminal.Commit(lines);
    // Runs after the commit, so the screen keeps the answer as the user gave it while the caller
    // gets the transformed one.
    if (question.Transform) return question.Transform(*answer);
    return answer;
  }
}

// Finds every question's field before anything is asked, so that a mistake in
// the question list never leaves the user with a half-answered form.
Result<std::vector<std::string*>> fieldsOf(const std::vector<Question>& questions, const Record& record) {
  // Runs parallel to questions: the pointer at index i takes the answer to question i, which
  // askAll relies on.
  std::vector<std::string*> fields;
  for (const Question& question : questions) {
    auto field = std::find_if(record.begin(), record.end(),
                              [&](const auto& entry) { return EqualFold(entry.first, question.Name); });
    if (field == record.end()) return Fail("no field for the answer to question " + Quote(question.Name));
    if (question.Prompt == Kind::Select && question.Options.empty()) {
      return Fail("no options to choose from for " + Quote(question.Message));
    }
    fields.push_back(field->second);
  }
  return fields;
}

// Stores each answer as soon as it is accepted, so when a later question fails or is cancelled,
// the earlier fields keep their new values.
Status askAll(Terminal& terminal, const std::vector<Question>& questions, const std::vector<std::string*>& fields) {
  for (size_t i = 0; i < questions.size(); ++i) {
    PLIX_TRY(answer, askOne(terminal, questions[i]));
    *fields[i] = answer;
  }
  return {};
}

}  // namespace

// Has the form of a Question's Validate. Only the empty text is refused; one made of spaces
// passes.
Status Required(const std::string& answer) {
  if (answer.empty()) return Fail("Value is required");
  return {};
}

Status Ask(const std::vector<Question>& questions, const Record& record) {
  PLIX_TRY(fields, fieldsOf(questions, record));
  // Whatever the program printed so far belongs above the questions.
  std::fflush(stdout);
  std::fflush(stderr);
  PLIX_TRY(terminal, Terminal::Open());
  return askAll(*terminal, questions, fields);
}

Result<std::string> Accept(const Question& question, const std::string& answer) {
  // Trims as askMultiline does, so the same text gives the same answer either way.
  std::string given = question.Prompt == Kind::Multiline ? std::string(TrimSpace(answer)) : answer;
  bool offersOther = question.Prompt == Kind::Select &&
                     std::find(question.Options.begin(), question.Options.end(), kOther) != question.Options.end();
  if (question.Prompt == Kind::Select && !offersOther) {
    // A closed list is compared in its transformed form: the answer has to be what a choice would
    // yield, not the label shown, and the error lists those values too. An empty answer gets no
    // default here.
    std::vector<std::string> accepted;
    for (const std::string& option : question.Options) {
      accepted.push_back(question.Transform ? question.Transform(option) : option);
    }
    if (std::find(accepted.begin(), accepted.end(), given) == accepted.end()) {
      return Fail("must be one of " + Join(accepted, ", "));
    }
  } else if (given.empty()) {
    given = question.Default;
  }
  // A text typed for kOther is one line, as at the terminal.
  bool oneLine = question.Prompt == Kind::Input || offersOther;
  // A CR breaks the line as well on a terminal and in git's message.
  if (oneLine && given.find_first_of("\r\n") != std::string::npos) return Fail("must be one line");
  if (question.Validate) {
    // Comes after the default is filled in, as at the terminal, so a default has to pass as well.
    PLIX_CHECK(question.Validate(given));
  }
  return question.Transform ? question.Transform(given) : given;
}

// Works on a copy with a name of its own, so the caller's question needs no name that matches a
// field.
Result<std::string> AskOne(const Question& question) {
  std::string answer;
  Question named = question;
  named.Name = "answer";
  PLIX_CHECK(Ask({named}, {{"answer", &answer}}));
  return answer;
}

// Like Ask, but on the terminal behind fd, and without flushing stdout and stderr first.
Status AskOn(int fd, const std::vector<Question>& questions, const Record& record) {
  PLIX_TRY(fields, fieldsOf(questions, record));
  PLIX_TRY(terminal, Terminal::Attach(fd));
  return askAll(*terminal, questions, fields);
}

}  // namespace plix::prompt
