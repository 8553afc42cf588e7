// The runner's document generator, run by the build: writes the program's
// manual page and bash completion script, both made from the runner's
// command and option tables.
//
//   docs_main PROGRAM VERSION MANUAL_PAGE_FILE COMPLETION_FILE
#include <cstdio>
#include <fstream>
#include <string>

#include "runner/bash_completion.h"
#include "runner/manual_page.h"

namespace {

bool writeFile(const char* path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  out.close();
  if (out) return true;
  std::fprintf(stderr, "cannot write %s\n", path);
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: %s PROGRAM VERSION MANUAL_PAGE_FILE COMPLETION_FILE\n",
                 argc > 0 ? argv[0] : "docs");
    return 2;
  }
  const bool ok = writeFile(argv[3], runnerManualPage(argv[1], argv[2])) &&
                  writeFile(argv[4], runnerBashCompletion(argv[1]));
  return ok ? 0 : 1;
}
