#include "cmd/commit/report.h"

#include <fmt/format.h>

#include <nlohmann/json.hpp>

#include "base/json.h"
#include "base/text.h"

namespace plix::cmd::commit {

Status WriteCheckReport(OutStream& out, const plix::release::CheckReport& report, const std::string& format) {
  if (format == "json") {
    nlohmann::ordered_json findings = nlohmann::ordered_json::array();
    for (const plix::release::Finding& finding : report.Findings) {
      findings.push_back(
          {{"hash", finding.Hash}, {"header", finding.Header}, {"rule", finding.Rule}, {"message", finding.Message}});
    }
    out.Write(DumpJSON(findings, 2) + "\n");
    return {};
  }
  std::string text;
  const auto& findings = report.Findings;
  for (size_t i = 0; i < findings.size(); ++i) {
    // A commit's findings are together: its line, then one line for each.
    if (i == 0 || findings[i].Hash != findings[i - 1].Hash) {
      std::string shortHash = findings[i].Hash.substr(0, 8);
      text += (shortHash.empty() ? "" : shortHash + " ") + EscapeControls(findings[i].Header) + "\n";
    }
    // Findings quote parts of the header, which may hold control characters.
    text += "    " + EscapeControls(findings[i].Message) + "\n";
  }
  // A message that passes says nothing: the hook runs on every commit.
  if (report.Messages && report.Broken == 0) return {};
  std::string_view noun = report.Messages ? "message" : report.Checked == 1 ? "commit" : "commits";
  text += fmt::format("{} of {} {} {} the conventions", report.Broken, report.Checked, noun,
                      report.Broken == 1 || (report.Broken == 0 && report.Checked == 1) ? "breaks" : "break");
  if (report.Skipped > 0) text += fmt::format(" ({} merge, fixup or revert left alone)", report.Skipped);
  out.Write(text + "\n");
  return {};
}

}  // namespace plix::cmd::commit
