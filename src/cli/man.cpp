// Manual pages in roff, one per visible command of a tree.

#include <algorithm>
#include <cctype>

#include "base/text.h"
#include "cli/command.h"

// Manual pages are rendered from the same command tree as the help, so both
// say the same: description, synopsis, flags with their help texts, aliases,
// examples and the related pages.

namespace plix::cli {
namespace {

// Escapes text for roff: backslashes and hyphens, and a leading dot or
// apostrophe, which would start a request.
std::string escape(std::string_view text) {
  std::string escaped;
  for (char c : text) {
    // Roff takes a backslash as the start of an escape sequence, so one in the text is written as
    // \e, which prints the escape character itself.
    if (c == '\\') {
      escaped += "\\e";
    } else if (c == '-') {
      // \- prints a plain minus, which can be copied into a shell; a bare hyphen may be typeset as
      // another character.
      escaped += "\\-";
    } else {
      escaped += c;
    }
  }
  // The loop changes neither of these two characters, so escaped[0] still tells how the text
  // began. The zero-width \& in front makes ".x" print as text. Just the start of the string is
  // looked at, so text of several lines is escaped line by line, as writeProse and writeVerbatim
  // do.
  if (!escaped.empty() && (escaped[0] == '.' || escaped[0] == '\'')) escaped.insert(0, "\\&");
  return escaped;
}

bool isBlank(std::string_view line) { return TrimSpace(line).empty(); }

// A line of spaces alone counts as indented too, so writeProse tests isBlank first. The cast
// matters because isspace is undefined for the negative values a plain char can hold.
bool isIndented(std::string_view line) { return !line.empty() && std::isspace(static_cast<unsigned char>(line[0])); }

size_t indentation(std::string_view line) {
  size_t count = 0;
  while (count < line.size() && std::isspace(static_cast<unsigned char>(line[count]))) ++count;
  return count;
}

// Lines shown as written, indented by the amount they share removed.
void writeVerbatim(std::string& page, const std::vector<std::string>& lines) {
  // npos is the neutral start for the minimum. Blank lines are left out, as a short one would
  // lower the amount for the others: indents of 2, 0 (blank) and 4 give 2, and the last line keeps
  // two spaces. If all lines are blank it stays npos, but then substr is not reached.
  size_t common = std::string::npos;
  for (const auto& line : lines)
    if (!isBlank(line)) common = std::min(common, indentation(line));
  // .nf stops roff from filling, so the line breaks stay as written; the two requests at the end
  // undo these in reverse order.
  page += ".RS 4\n.nf\n";
  for (const auto& line : lines) page += isBlank(line) ? "\n" : escape(std::string_view(line).substr(common)) + "\n";
  page += ".fi\n.RE\n";
}

// Prose: paragraphs separated by blank lines are filled; indented lines
// (addresses, command lines) keep their layout.
void writeProse(std::string& page, const std::string& text) {
  std::vector<std::string> lines = Split(TrimSpace(text), "\n");
  // The header does not advance i; each branch moves it past at least one line, which is what ends
  // the loop.
  for (size_t i = 0; i < lines.size();) {
    if (isBlank(lines[i])) {
      ++i;
      continue;
    }
    if (i > 0) page += ".PP\n";
    if (isIndented(lines[i])) {
      // Blank lines between indented lines stay in the block, while those after the last one are
      // dropped, as the next .PP already makes the gap.
      std::vector<std::string> block;
      while (i < lines.size() && (isIndented(lines[i]) || isBlank(lines[i]))) block.push_back(lines[i++]);
      while (!block.empty() && isBlank(block.back())) block.pop_back();
      writeVerbatim(page, block);
    } else {
      while (i < lines.size() && !isBlank(lines[i]) && !isIndented(lines[i])) page += escape(lines[i++]) + "\n";
    }
  }
}

// "app tool leaf" becomes "app-tool-leaf". File names and references both come from here, so a
// reference names the page as it is stored.
std::string pageName(const Command& command) {
  std::string name = command.CommandPath();
  std::replace(name.begin(), name.end(), ' ', '-');
  return name;
}

std::string pageReference(const Command& command, const ManHeader& header) {
  return "\\fB" + escape(pageName(command)) + "\\fR(" + header.Section + ")";
}

void writeFlags(std::string& page, const std::string& title, const std::vector<Flag*>& flags) {
  std::vector<Flag*> visible;
  for (Flag* flag : flags)
    if (!flag->Hidden) visible.push_back(flag);
  if (visible.empty()) return;
  // Hidden flags are gone by now, so a list holding nothing else has returned above without an
  // empty section.
  std::sort(visible.begin(), visible.end(), [](const Flag* a, const Flag* b) { return a->Name < b->Name; });
  page += ".SH " + title + "\n";
  for (const Flag* flag : visible) {
    FlagUsage usage = DescribeFlag(*flag);
    std::string names = "\\fB\\-\\-" + escape(flag->Name) + "\\fR";
    if (!flag->Shorthand.empty()) names = "\\fB\\-" + escape(flag->Shorthand) + "\\fR, " + names;
    if (!usage.ValueName.empty()) names += " \\fI" + escape(usage.ValueName) + "\\fR";
    // .TP takes the next line as the tag and what follows as its indented text, so the names must
    // stay on one line of their own.
    page += ".TP\n" + names + "\n" + escape(usage.Text) + "\n";
  }
}

std::vector<Command*> availableChildren(const Command& command) {
  std::vector<Command*> children;
  for (Command* child : command.SortedCommands())
    if (child->IsAvailable()) children.push_back(child);
  return children;
}

}  // namespace

std::vector<ManPage> Command::GenManTree(const ManHeader& header) {
  // Registers the help flag before LocalFlags is read below; otherwise --help would be missing
  // from OPTIONS.
  initDefaultHelpFlag();
  std::string name = pageName(*this);
  std::string upper = name;
  for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));

  std::string page = ".TH \"" + escape(upper) + "\" \"" + header.Section + "\" \"\" \"" + escape(header.Source) +
                     "\" \"" + escape(header.Manual) + "\"\n";
  // Flags and addresses read badly when split or stretched across a line.
  page += ".nh\n.ad l\n";
  page += ".SH NAME\n" + escape(name) + " \\- " + escape(Short) + "\n";

  page += ".SH SYNOPSIS\n";
  if (Run) page += ".B " + escape(UseLine()) + "\n";
  // The .br is needed only after a first synopsis line; without it roff would fill both forms into
  // one line.
  if (HasAvailableSubCommands()) page += (Run ? ".br\n" : "") + (".B " + escape(CommandPath()) + " [command]\n");

  std::string description = Long.empty() ? Short : LongText(Long);
  if (!TrimSpace(description).empty()) {
    page += ".SH DESCRIPTION\n";
    writeProse(page, description);
  }

  std::vector<Command*> children = availableChildren(*this);
  if (!children.empty()) {
    page += ".SH COMMANDS\n";
    for (Command* child : children)
      page += ".TP\n" + pageReference(*child, header) + "\n" + escape(child->Short) + "\n";
  }

  writeFlags(page, "OPTIONS", LocalFlags());
  // The flags come by value and inherited holds their addresses, so shown must outlive the
  // writeFlags call and must not grow once they are taken.
  std::vector<Flag> shown = ShownInheritedFlags();
  std::vector<Flag*> inherited;
  for (Flag& flag : shown) inherited.push_back(&flag);
  writeFlags(page, "GLOBAL OPTIONS", inherited);

  if (!Aliases.empty()) {
    std::vector<std::string> names{Name()};
    names.insert(names.end(), Aliases.begin(), Aliases.end());
    page += ".SH ALIASES\n" + escape(Join(names, ", ")) + "\n";
  }

  if (!TrimSpace(Example).empty()) {
    page += ".SH EXAMPLES\n";
    writeVerbatim(page, Split(Examples(Example), "\n"));
  }

  std::vector<std::string> related;
  if (parent_ != nullptr) related.push_back(pageReference(*parent_, header));
  for (Command* child : children) related.push_back(pageReference(*child, header));
  if (!related.empty()) page += ".SH SEE ALSO\n" + Join(related, ",\n") + "\n";

  // The command's own page comes first, then the pages of each child in the order of
  // SortedCommands, so a parent precedes its descendants.
  std::vector<ManPage> pages{{name + "." + header.Section, page}};
  for (Command* child : children) {
    auto below = child->GenManTree(header);
    pages.insert(pages.end(), std::make_move_iterator(below.begin()), std::make_move_iterator(below.end()));
  }
  return pages;
}

}  // namespace plix::cli
