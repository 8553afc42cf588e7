/*
 * Holds the constant command table and finds commands in it by name, scanning the rows in order;
 * an empty name selects the first row, so "serve" is the default.
 */
#include "runner/command_table.h"

#include "runner/check_command.h"
#include "runner/help_command.h"
#include "runner/preview_command.h"
#include "runner/serve_command.h"

namespace {

constexpr RunnerCommand kCommands[] = {
    {"serve", "serve requests from the input (the default)", "", 0, runServeCommand},
    {"check", "check the bundle's Info.json and string tables; --strict fails on warnings", "",
     0, runCheckCommand},
    {"preview", "show what one payload (from FILE, else the input) becomes in every language "
     "(or each --locale), for each --bundle", "[FILE]", 1, runPreviewCommand},
    {"help", "show the usage, or what COMMAND does", "[COMMAND]", 1, runHelpCommand},
};

}  // namespace

std::span<const RunnerCommand> runnerCommands() { return kCommands; }

const RunnerCommand* findRunnerCommand(std::string_view name) {
  // An empty name means row 0. Callers that must reject an explicit empty word, as help does,
  // check for it themselves.
  if (name.empty()) return &kCommands[0];
  for (const RunnerCommand& command : kCommands) {
    if (command.name == name) return &command;
  }
  return nullptr;
}
