#pragma once

// The report of "plix commit check": each offending commit with the rules it
// breaks and a count line, or the findings as JSON.

#include <string>

#include "base/error.h"
#include "base/streams.h"
#include "release/module.h"

namespace plix::cmd::commit {

/// Writes report as text (each offending commit, its findings and a count
/// line; a message that passes says nothing) or as a JSON array of findings ("json").
Status WriteCheckReport(OutStream& out, const plix::release::CheckReport& report, const std::string& format);

}  // namespace plix::cmd::commit
