/*
 * Builds the command that prints the build metadata and carries out its output choices. The flags
 * write straight into one shared Options object, which the run callback then validates and hands
 * either to the injected runF or to Execute. An output format takes precedence over the short
 * form, and with neither the full page is printed: greeting, drawing and YAML.
 */
#include "cmd/version/version.h"

#include "base/text.h"
#include "base/yaml.h"
#include "cmd/version/picture.h"
#include "metadata/metadata.h"

namespace plix::cmd::version {
namespace {

const char* const kOutputError = "--output must be 'yaml' or 'json'";

}  // namespace

Status Options::Validate() const {
  if (Output.empty() || Output == "yaml" || Output == "json") return {};
  return Fail(kOutputError);
}

Status Options::Execute() const {
  metadata::Info info = metadata::Get();
  // Tested before Short, so "--short -o json" prints the whole metadata as JSON and the short flag
  // has no effect.
  if (!Output.empty()) {
    if (Output == "json") {
      Streams.Out->Write(metadata::ToJSON(info) + "\n");
    } else if (Output == "yaml") {
      Streams.Out->Write(EncodeYaml(metadata::ToYAML(info)) + "\n");
    } else {
      return Fail(kOutputError);
    }
    return {};
  }
  if (Short) {
    Streams.Out->Write(info.Version.SemanticVersion);
    return {};
  }
  std::string yaml = EncodeYaml(metadata::ToYAML(info));
  // The greeting always goes to the terminal's standard output.
  auto standardOut = SystemStreams().Out;
  standardOut->Write(std::string("\nProudly presented by the PLIX team...\n\n") + Picture + "\n");
  // Flushed before the metadata is written through Streams.Out, so the greeting comes first when
  // both end up on the same terminal.
  standardOut->Flush();
  Streams.Out->Write(yaml + "\n");
  return {};
}

std::unique_ptr<cli::Command> NewVersionCommand(std::shared_ptr<Factory> factory, cli::RunF<Options> runF) {
  auto options = std::make_shared<Options>();
  options->Streams = factory->Streams;
  auto command = std::make_unique<cli::Command>();
  command->Use = "version";
  command->Short = "Get the version and build metadata of the CLI";
  command->Long = "Get the version and build metadata of the CLI.";
  command->Example = R"(
        # get the version metadata for the CLI
        plix version

        # get a simple short version for the CLI
        plix version --short

        # get the version metadata output as JSON
        plix version --output=json)";
  // The captured shared pointer keeps the options alive as long as the command holds this
  // callback; the flags below get only raw addresses of its fields.
  command->Run = [options, runF](cli::Command&, const std::vector<std::string>&) -> Status {
    PLIX_CHECK(options->Validate());
    return runF ? runF(*options) : options->Execute();
  };
  command->Flags().Bool(&options->Short, "short", "", false, "Get the version number without additional metadata");
  command->Flags().String(&options->Output, "output", "o", "",
                          "The output format to use which must be either 'yaml' or 'json'");
  return command;
}

}  // namespace plix::cmd::version
