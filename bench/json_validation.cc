// What it costs to validate a request line whole, by each of simdjson's
// two ways, over the lines of a JSONL file (ZVK_JSON_LINES, default
// examples/requests.jsonl), per line:
//   validation/dom          the DOM parse the request reader runs (stage 1,
//                           then stage 2 building the tape)
//   validation/on_demand    stage 1, then an On Demand walk that reads every
//                           value as its kind (each text unescaped, each
//                           number parsed, an integer past 64 bits as a
//                           double, as the reader takes it) and checks that
//                           nothing follows the root
//   validation/stage1_only  stage 1 alone: what a pass that reads only the
//                           members it needs, and copies the rest, starts from
// Each line is copied into a padded buffer first, as the reader does. The
// lines each way refuses are counted ("refused"): the DOM parse alone also
// refuses an integer past 64 bits (which the reader then reads from a
// rewritten copy), and stage 1 alone only what it sees (bytes that are not
// UTF-8, a text left open).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <simdjson.h>

#include "on_demand_whole.h"

namespace {

std::vector<std::string> readLines() {
  const char* path = std::getenv("ZVK_JSON_LINES");
  std::ifstream in(path != nullptr && *path != '\0' ? path : ZVK_EXAMPLE_REQUESTS);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) {
    if (!line.empty()) lines.push_back(std::move(line));
  }
  return lines;
}

const std::vector<std::string>& lines() {
  static const std::vector<std::string> kLines = readLines();
  return kLines;
}

// The padded copy a parse reads, as long as the longest line.
class Padded {
 public:
  Padded() {
    std::size_t longest = 0;
    for (const std::string& line : lines()) longest = std::max(longest, line.size());
    bytes_.resize(longest + simdjson::SIMDJSON_PADDING);
  }

  const char* copy(const std::string& line) {
    std::memcpy(bytes_.data(), line.data(), line.size());
    std::memset(bytes_.data() + line.size(), 0, simdjson::SIMDJSON_PADDING);
    return bytes_.data();
  }

 private:
  std::vector<char> bytes_;
};

namespace ondemand = simdjson::ondemand;

// Runs `refuses` (text, size -> whether it refuses the line) over every
// line, each copied into a padded buffer first, and reports how many it
// refused.
template <typename Refuses>
void overLines(benchmark::State& state, Refuses&& refuses) {
  Padded padded;
  std::size_t refused = 0;
  for (auto _ : state) {
    refused = 0;
    for (const std::string& line : lines()) refused += refuses(padded.copy(line), line.size());
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(lines().size()));
  state.counters["refused"] = static_cast<double>(refused);
}

// The bytes a padded copy of `size` bytes holds.
constexpr std::size_t paddedSize(std::size_t size) { return size + simdjson::SIMDJSON_PADDING; }

void BM_Dom(benchmark::State& state) {
  simdjson::dom::parser parser;
  overLines(state, [&](const char* text, std::size_t size) {
    simdjson::dom::element root;
    return parser.parse(text, size, false).get(root) != simdjson::SUCCESS;
  });
}

void BM_OnDemand(benchmark::State& state) {
  ondemand::parser parser;
  overLines(state, [&](const char* text, std::size_t size) {
    ondemand::document document;
    ondemand::value root;
    return parser.iterate(text, size, paddedSize(size)).get(document) != simdjson::SUCCESS ||
           document.get_value().get(root) != simdjson::SUCCESS || !readsWhole(root) ||
           document.current_location().error() != simdjson::OUT_OF_BOUNDS;
  });
}

void BM_Stage1Only(benchmark::State& state) {
  ondemand::parser parser;
  overLines(state, [&](const char* text, std::size_t size) {
    ondemand::document document;
    return parser.iterate(text, size, paddedSize(size)).get(document) != simdjson::SUCCESS;
  });
}

BENCHMARK(BM_Dom)->Name("validation/dom");
BENCHMARK(BM_OnDemand)->Name("validation/on_demand");
BENCHMARK(BM_Stage1Only)->Name("validation/stage1_only");

}  // namespace

BENCHMARK_MAIN();
