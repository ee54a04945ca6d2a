#pragma once

// Interactive questions on the user's terminal.
//
// Prompts talk to the process's controlling terminal (/dev/tty) directly, not
// to a command's streams, so a command's output can be redirected while the
// user still answers at the keyboard. When standard input is not a terminal
// (CI, pipes) asking fails at once instead of waiting for input that cannot come.
//
// Keys: Enter confirms; Ctrl-C, and Ctrl-D on an empty answer, interrupt the
// whole question list with ErrInterrupt. The terminal's mode is restored on
// every way out, including errors and fatal signals.
//
// Typical shapes:
//
//   // A choice with a preselected entry (the first one when text is not among the options).
//   Question{.Name = "output", .Prompt = Kind::Select, .Message = "Output:",
//            .Options = {"json", "table", "text"}, .Default = "json"}
//   // A one-line text input with a default taken on an empty answer.
//   Question{.Name = "duration", .Message = "Duration (seconds):", .Default = "3600"}
//   // A choice or a text of the user's own: choosing kOther asks an Input
//   // with the message "OTHER " + message.
//   Question{.Name = "region", .Prompt = Kind::Select, .Message = "Region:",
//            .Options = {"eu-west-1", "us-east-1", kOther}}

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "base/error.h"

namespace plix::prompt {

/// The entry of a Select that lets the user type an answer of their own.
inline constexpr const char* kOther = "*OTHER*";

enum class Kind {
  /// One entry from Options: arrow keys or j/k move (wrapping around), Enter
  /// confirms. The entry equal to Default starts highlighted, else the first.
  /// A long list scrolls. The answer is the chosen entry's text.
  Select,
  /// One line with editing (arrows, Home/End, Backspace/Delete, Ctrl-A/E/U/K/W).
  /// "?" on an empty line shows the help text, when there is one. An empty
  /// answer takes Default.
  Input,
  /// Several lines, finished by two empty lines in a row. The answer is the
  /// lines joined with line breaks and trimmed of white space at both ends;
  /// an empty answer takes Default.
  Multiline,
};

/// Refuses an answer with a message shown under the prompt; the question is asked again.
using Validator = std::function<Status(const std::string& answer)>;
/// Turns an accepted answer into the value stored.
using Transformer = std::function<std::string(const std::string& answer)>;

struct Question {
  /// The answer record's field that receives the answer (matched without regard to case).
  std::string Name;
  Kind Prompt = Kind::Input;
  std::string Message;
  /// Entries of a Select; a Select without entries is an error. An entry
  /// kOther asks for a text instead, which is then the answer.
  std::vector<std::string> Options;
  /// Select: the preselected entry. Input, Multiline: the answer taken when empty.
  std::string Default;
  /// Shown on request ("?"); empty means none.
  std::string Help;
  Validator Validate;
  Transformer Transform;
};

/// The fields of an answer record by name.
using Record = std::vector<std::pair<std::string, std::string*>>;

/// The error of an interrupted prompt; its text is "interrupt".
extern const Error ErrInterrupt;

/// Refuses an empty answer with "Value is required".
Status Required(const std::string& answer);

/// Asks the questions in order on the process's terminal and stores each
/// accepted, transformed answer in the record's field of the question's name.
/// Stops at the first error; fields of unasked questions keep their value.
Status Ask(const std::vector<Question>& questions, const Record& record);

/// Checks an answer given other than at the terminal (a flag, say) by the
/// question's rules and returns the value Ask would store for it. A Select
/// takes the stored form of one of its entries (the keyword its Transform
/// gives), or any one line when it offers kOther; an Input takes one line; a Multiline answer is trimmed. An empty
/// answer takes Default. The error says what the question accepts.
Result<std::string> Accept(const Question& question, const std::string& answer);

/// Asks one question on the process's terminal and returns its answer.
Result<std::string> AskOne(const Question& question);

/// Like Ask, on a terminal that is already open at fd (which stays open).
Status AskOn(int fd, const std::vector<Question>& questions, const Record& record);

}  // namespace plix::prompt
