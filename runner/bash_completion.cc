/*
 * Builds a bash completion script as text from the runner's command and option tables. One pass
 * over the commands collects the command words and the commands whose operand usage is exactly
 * "[FILE]". One pass over the options collects the option words and, for each option that takes a
 * value, a case arm completing that value. These pieces are spliced into a fixed function body.
 * The function first completes a value for the previous word, then options, then finds the command
 * word and completes according to it.
 */
#include "runner/bash_completion.h"

#include "runner/command_table.h"
#include "runner/runner_options.h"

namespace {

// Appends each part in turn (chains of + on strings make GCC 12 warn of
// overlapping copies that cannot happen).
template <typename... Parts>
void put(std::string& out, const Parts&... parts) {
  (out.append(parts), ...);
}

// Every character outside A-Z, a-z, 0-9 and '_' becomes '_', byte by byte: "my-tool" gives
// "_my_tool", and a multibyte character gives one '_' per byte.
std::string functionName(std::string_view program) {
  std::string name = "_";
  for (const char c : program) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
                      (c >= '0' && c <= '9') || c == '_';
    name.push_back(word ? c : '_');
  }
  return name;
}

// `text` in single quotes, for the shell.
std::string shellQuoted(std::string_view text) {
  // Each single quote closes the quoted run, adds an escaped quote and reopens it, so it's becomes
  // 'it'\''s'.
  std::string out = "'";
  for (const char c : text) {
    if (c == '\'') {
      out.append("'\\''");
    } else {
      out.push_back(c);
    }
  }
  out.push_back('\'');
  return out;
}

}  // namespace

std::string runnerBashCompletion(std::string_view program) {
  std::string commands;
  std::string fileCommands;
  for (const RunnerCommand& command : runnerCommands()) {
    if (!commands.empty()) commands.push_back(' ');
    commands.append(command.name);
    // These names are joined with '|' into one case pattern of the script.
    if (command.operandsUsage == "[FILE]") {
      if (!fileCommands.empty()) fileCommands.push_back('|');
      fileCommands.append(command.name);
    }
  }
  std::string options;
  std::string valueCases;
  for (const RunnerOptionDescription& option : runnerOptionDescriptions()) {
    if (!options.empty()) options.push_back(' ');
    options.append(option.name);
    if (!option.shortName.empty()) {
      options.push_back(' ');
      options.append(option.shortName);
    }
    if (option.valueName.empty()) continue;
    // The arm's pattern is the option's long name, matched against the previous word.
    put(valueCases, "    ", std::string_view(option.name), ") ");
    if (!option.choices.empty()) {
      // The choices text goes to compgen -W as one quoted word list; its own spacing separates the
      // words.
      put(valueCases, "COMPREPLY=($(compgen -W ", shellQuoted(option.choices), " -- \"$cur\"))");
    } else if (option.valueName == "DIR") {
      valueCases.append("COMPREPLY=($(compgen -d -- \"$cur\"))");
    } else {
      valueCases.append("COMPREPLY=()");  // a number or a tag: nothing to offer
    }
    valueCases.append("; return ;;\n");
  }

  const std::string function = functionName(program);
  std::string out;
  put(out, "# bash completion for ", program, "; made from its option and command tables.\n");
  put(out, function, "() {\n");
  out.append(
      "  local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD-1]}\n"
      "  case $prev in\n");
  out.append(valueCases);
  out.append("  esac\n");
  put(out, "  local commands=", shellQuoted(commands), " options=", shellQuoted(options), "\n");
  out.append(
      "  if [[ $cur == -* ]]; then\n"
      "    COMPREPLY=($(compgen -W \"$options\" -- \"$cur\"))\n"
      "    return\n"
      "  fi\n"
      "  # The first word that is neither an option nor an option's value names\n"
      "  # the command.\n"
      "  local i word command=\n"
      "  for ((i = 1; i < COMP_CWORD; i++)); do\n"
      "    word=${COMP_WORDS[i]}\n"
      "    case $word in\n"
      "      --*=*) ;;\n");
  // The options that take a value consume the next word.
  std::string valued;
  for (const RunnerOptionDescription& option : runnerOptionDescriptions()) {
    if (option.valueName.empty()) continue;
    if (!valued.empty()) valued.push_back('|');
    valued.append(option.name);
  }
  // Each listed option skips the word after it, so a value is never taken as the command.
  put(out, "      ", valued, ") ((i++)) ;;\n");
  out.append(
      "      -*) ;;\n"
      "      *) command=$word; break ;;\n"
      "    esac\n"
      "  done\n"
      "  case $command in\n"
      "    '') COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")) ;;\n"
      "    help) [[ $prev == help ]] && COMPREPLY=($(compgen -W \"$commands\" -- \"$cur\")) ;;\n");
  // No file arm is written when no command takes a file, since an empty pattern would be
  // malformed.
  if (!fileCommands.empty()) {
    put(out, "    ", fileCommands, ") COMPREPLY=($(compgen -f -- \"$cur\")) ;;\n");
  }
  out.append("  esac\n}\n");
  put(out, "complete -F ", function, " ", std::string_view(program), "\n");
  return out;
}
