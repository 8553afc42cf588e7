#include "host/strings/string_catalog.h"

#include <cstdint>
#include <cstring>
#include <span>
#include <unordered_map>
#include <utility>

#include "host/base/json_writer.h"
#include "host/base/seeded_hash.h"
#include "host/strings/bidi_isolation.h"
#include "host/strings/character_boundary.h"
#include "host/strings/format_chain.h"
#include "host/strings/icu_text.h"
#include "host/strings/plural_entry.h"
#include "host/strings/plural_rules.h"
#include "host/strings/printf_text.h"
#include "host/strings/pseudo_locale.h"
#include "host/strings/render_context.h"
#include "host/strings/string_table.h"

namespace {

// How many tags without a table a catalog remembers (see State::missingTags),
// and how many resolved chains (see State::chains): enough for a stream that
// rotates through every numbering system ("-u-nu-") in every language of a
// bundle (hundreds of tags, none with a table of its own) to resolve each
// tag once, where a smaller bound would look for its table on every
// request; a few hundred bytes a tag, so memory stays bounded.
constexpr std::size_t kMaxMissingTags = 1024;
constexpr std::size_t kMaxChains = 1024;

// A key's entry: its text, or for a plural entry its `other` form and the
// entry.
struct TableEntry {
  std::string text;
  std::shared_ptr<const HostPluralEntry> plural;
  HostPreparedText prepared;  // of `text`, once its table's language is known
  // In the ICU syntax: the prepared pattern, null when ICU refused it.
  std::shared_ptr<const HostIcuText> icu;
};

// A key with its seeded hash, worked out once: the chain looks one key up
// in two tables, and each lookup would hash it again.
struct HashedKey {
  std::string_view text;
  std::size_t hash;
};

// The seeded hash of a table's keys (host/base/seeded_hash.h: keys come
// from requests), taking a key hashed before as it is.
struct EntryHash : HostSeededTextHash {
  using HostSeededTextHash::operator();
  std::size_t operator()(const HashedKey& key) const { return key.hash; }
};
struct EntryKeyEqual {
  using is_transparent = void;
  bool operator()(std::string_view a, std::string_view b) const { return a == b; }
  bool operator()(const HashedKey& a, std::string_view b) const { return a.text == b; }
  bool operator()(std::string_view a, const HashedKey& b) const { return a == b.text; }
};

// A loaded string table, hashed for lookups by key, with what rendering
// needs of its language.
struct LookupTable {
  std::string tag;
  HostTextDirection direction = HostTextDirection::leftToRight;
  std::unordered_map<std::string, TableEntry, EntryHash, EntryKeyEqual> entries;
};

// A tag as tables are keyed: canonical when it is a well-formed tag, else as
// given.
std::string tableTag(std::string_view tag) {
  if (auto locale = HostLocale::fromTag(tag)) return locale->tag();
  return std::string(tag);
}

// Gives a table its language and prepares its texts for rendering; in
// the ICU syntax, each pattern ICU refuses is added to `problems`.
void prepare(LookupTable& table, std::string_view tag, HostTextSyntax syntax,
             std::vector<HostCatalogProblem>& problems) {
  table.tag = std::string(tag);
  table.direction = hostLanguageDirection(tag);
  for (auto& [key, entry] : table.entries) {
    if (syntax == HostTextSyntax::printf) {
      if (!entry.plural) entry.prepared = hostPrepareText(entry.text, table.direction);
      continue;
    }
    HostIcuFinding error;
    entry.icu = entry.plural ? HostIcuText::fromPluralEntry(*entry.plural, table.direction, &error)
                             : HostIcuText::parse(entry.text, table.direction, &error);
    if (!entry.icu) {
      problems.push_back({std::string(tag), "the text of " + hostJsonQuoted(key) + " is " +
                                                (error.message.starts_with("not a valid")
                                                     ? error.message
                                                     : "refused: " + error.message) +
                                                " (at byte " + std::to_string(error.offset) +
                                                "); texts further along the chain are used"});
    }
  }
}

// `entry` of a table of `direction` with its texts rewritten for `pseudo`.
TableEntry pseudoEntryOf(const TableEntry& entry, HostTextDirection direction,
                         HostTextSyntax syntax, HostPseudoLocale pseudo) {
  TableEntry out;
  if (syntax == HostTextSyntax::printf) {
    const auto rewrite = [pseudo](std::string_view text) {
      return hostPseudoPrintfText(text, pseudo);
    };
    if (entry.plural) {
      out.plural = std::make_shared<const HostPluralEntry>(entry.plural->rewritten(rewrite));
      out.text = out.plural->other();
    } else {
      out.text = rewrite(entry.text);
      out.prepared = hostPrepareText(out.text, direction);
    }
    return out;
  }
  if (!entry.icu) return entry;  // refused: it shows as written, as it would
  const auto rewrite = [pseudo](std::string_view text) { return hostPseudoIcuText(text, pseudo); };
  if (entry.plural) {
    out.plural = std::make_shared<const HostPluralEntry>(entry.plural->rewritten(rewrite));
    out.text = out.plural->other();
    out.icu = HostIcuText::fromPluralEntry(*out.plural, direction);
  } else {
    out.text = rewrite(entry.text);
    out.icu = HostIcuText::parse(out.text, direction);
  }
  // A rewriting ICU cannot take back is not shown: the text as it is is.
  if (!out.icu) return entry;
  return out;
}

}  // namespace

struct HostStringCatalog::State {
  std::string developmentTag;
  bool isolateArguments = true;
  Source source;
  HostBundleLimits limits;
  HostPluralRules pluralRules;
  HostTextSyntax syntax = HostTextSyntax::printf;
  HostIcuFormatters icuFormatters;
  HostArgumentFormatters argumentFormatters;
  std::vector<HostCatalogProblem> problems;

  // The tags asked for so far; std::nullopt records that it has no table.
  // Tables are never dropped, so pointers to them stay valid.
  std::map<std::string, std::optional<LookupTable>, std::less<>> loaded;
  // Entries in `loaded` without a table. Requests name any tag they like,
  // so these are bounded: past kMaxMissingTags they are forgotten.
  std::size_t missingTags = 0;

  // The chosen table and the development language's, per locale tag seen
  // (null when there is none). Requests switch between a few locales, so
  // each tag's chain is resolved once; the chains are forgotten whenever
  // tags without a table are, so that such a tag is looked for again.
  struct Chain {
    const LookupTable* chosen = nullptr;
    const LookupTable* development = nullptr;
    std::optional<HostPseudoLocale> pseudo;
  };
  std::map<std::string, Chain, std::less<>> chains;
  // The chain of the last locale seen (its tag is currentRecent's, below).
  const Chain* chain = nullptr;
  // The chains of the locales seen last, known by the locale's own data:
  // requests rotate through a few locales, each request's a copy of the one
  // the user's locale holds, so a chain is found by one address compare
  // rather than by comparing tags. Each holds its locale, so the address
  // stays that locale's; forgotten whenever `chains` is.
  struct RecentChain {
    std::optional<HostLocale> locale;
    const std::string* tag = nullptr;  // &locale->tag(), the address compared
    const Chain* chain = nullptr;
  };
  static constexpr std::size_t kRecentChains = 8;
  RecentChain recentChains[kRecentChains];
  std::size_t nextRecentChain = 0;
  // The entry of `recentChains` that `chain` was last taken from: a body's
  // lookups and its render ask for the same locale in turn, which this one
  // compare answers.
  const RecentChain* currentRecent = nullptr;
  void forgetChains() {
    chains.clear();
    chain = nullptr;
    currentRecent = nullptr;
    for (RecentChain& recent : recentChains) recent = RecentChain();
  }

  // The keys looked up lately, each with its hash and what the tables it
  // was looked up in gave, a miss included: the kit looks a key up and then
  // has it rendered, and requests name the same few keys over and over, in
  // a few locales, so a key is hashed and each table searched once for
  // many requests. A key's pair of slots is chosen from its length and its
  // first and last bytes, and holds the two keys of that pair used last
  // (two keys that meet in one pair, which a bundle's few dozen keys often
  // do, then both stay); keys beyond two in a pair only take each other's
  // place, so no choice of keys makes a lookup slower than hashing it.
  // Keys longer than kMaxRememberedKeyBytes are
  // not kept, so the memory stays bounded. Tables are never dropped or
  // changed once loaded (addTable, which replaces one, forgets these), so
  // the pointers stay valid.
  struct Lookup {
    const LookupTable* table = nullptr;
    const TableEntry* entry = nullptr;
  };
  static constexpr std::size_t kKeyPairs = 64;
  static constexpr std::size_t kLookupsPerKey = 8;
  static constexpr std::size_t kMaxRememberedKeyBytes = 128;
  struct RememberedKey {
    std::string key;
    std::size_t hash = 0;
    bool valid = false;
    std::size_t nextLookup = 0;
    Lookup lookups[kLookupsPerKey];
  };
  RememberedKey rememberedKeys[kKeyPairs][2];
  // Per pair, the slot used last; the other one makes room for a new key.
  std::uint8_t lastUsedOfPair[kKeyPairs] = {};
  // A longer key, for its lookup and render alone.
  RememberedKey longKey;
  void forgetKeys() {
    for (RememberedKey(&pair)[2] : rememberedKeys) {
      for (RememberedKey& remembered : pair) remembered.valid = false;
    }
    longKey.valid = false;
    lastEntry = LastEntry();
  }
  RememberedKey& rememberedKey(std::string_view key);
  // The lookup entry() answered last: the kit looks a key up and then has
  // it rendered in the same locale, so the render's lookup is the same
  // table and key, told by a compare with the slot's key instead of
  // finding the slot again. Should the slot hold another key by then, the
  // compare fails; a key's entry in a table never changes, so a slot that
  // holds the key again still answers right.
  struct LastEntry {
    const LookupTable* table = nullptr;
    const RememberedKey* slot = nullptr;
    const TableEntry* entry = nullptr;
  };
  LastEntry lastEntry;

  // Per pseudo-locale, the development table's entries rewritten for it,
  // each made the first time its key renders (only tools and testers ask
  // for pseudo-locales, and then for a few keys).
  std::unordered_map<std::string, TableEntry, HostSeededTextHash, std::equal_to<>>
      pseudoEntries[2];

  const LookupTable* table(std::string_view tag);
  const TableEntry* pseudoEntry(HostPseudoLocale pseudo, const LookupTable& development,
                                std::string_view key);
  std::optional<LookupTable> load(std::string_view tag);
  const TableEntry* entry(const LookupTable& table, std::string_view key);
  // Makes `chain` the chain of `locale`. The check that it already is sits
  // inline: a body's lookups and its render ask for one locale in turn.
  void useLocale(const HostLocale& locale) {
    const std::string* const tag = &locale.tag();
    if (currentRecent != nullptr && currentRecent->tag == tag && chain == currentRecent->chain) {
      return;
    }
    switchLocale(locale, tag);
  }
  // useLocale past that check; `tag` is &locale.tag().
  [[gnu::noinline]] void switchLocale(const HostLocale& locale, const std::string* tag);
  // Renders `chain` with the typed arguments' and the ICU contexts, for an
  // ICU table or arguments that hold an object; the typed arguments'
  // problems go to `problems`. Out of line: most bodies need neither.
  [[gnu::noinline]] HostChainResult renderInContext(std::span<const HostChainEntry> chain,
                                                    const HostLocale& locale,
                                                    const std::optional<HostList>& arguments,
                                                    HostTimeZone (*zone)(),
                                                    std::vector<HostIcuTakenCase>* taken,
                                                    std::vector<std::string>& problems);
};

const LookupTable* HostStringCatalog::State::table(std::string_view tag) {
  auto it = loaded.find(tag);
  if (it == loaded.end()) {
    std::optional<LookupTable> table = load(tag);
    if (table) prepare(*table, tag, syntax, problems);
    if (!table && ++missingTags > kMaxMissingTags) {
      std::erase_if(loaded, [](const auto& entry) { return !entry.second; });
      missingTags = 1;
      forgetChains();
    }
    it = loaded.emplace(std::string(tag), std::move(table)).first;
  }
  return it->second ? &*it->second : nullptr;
}

// Asks the source for one table: none when there is none. A table that
// cannot be used is noted and counts as empty; so is each malformed entry,
// which is left out.
std::optional<LookupTable> HostStringCatalog::State::load(std::string_view tag) {
  if (!source) return std::nullopt;
  const HostTableSource found = source(tag);
  if (found.kind == HostTableSource::Kind::missing) return std::nullopt;
  if (found.kind == HostTableSource::Kind::unusable) {
    problems.push_back({std::string(tag), found.content + "; treated as empty"});
    return LookupTable();
  }
  HostStringTableParse parsed = hostParseStringTable(found.content);
  if (!parsed.table) {
    // One note per table: the first fault says that the table is unusable.
    for (const HostStringTableError& error : parsed.errors) {
      if (!error.entryOnly) {
        problems.push_back({std::string(tag), error.message + "; treated as empty"});
        break;
      }
    }
    return LookupTable();
  }
  for (const HostStringTableError& error : parsed.errors) {
    problems.push_back({std::string(tag), error.message + "; left out"});
  }
  LookupTable table;
  table.entries.reserve(parsed.table->size());
  for (auto& [key, entry] : *parsed.table) {
    table.entries.emplace(key, TableEntry{std::move(entry.text), std::move(entry.plural), {}, nullptr});
  }
  return table;
}

void HostStringCatalog::State::switchLocale(const HostLocale& locale, const std::string* tag) {
  for (const RecentChain& recent : recentChains) {
    if (recent.tag == tag) {
      currentRecent = &recent;
      chain = recent.chain;
      return;
    }
  }
  // Another locale of the same tag: the same chain.
  if (currentRecent != nullptr && *currentRecent->tag == *tag) return;
  auto it = chains.find(locale.tag());
  if (it == chains.end()) {
    Chain resolved;
    resolved.development = table(developmentTag);
    resolved.pseudo = hostPseudoLocaleOf(locale);
    if (!resolved.pseudo) resolved.chosen = table(locale.tag());
    if (!resolved.pseudo && !resolved.chosen && locale.language() != locale.tag()) {
      resolved.chosen = table(locale.language());
    }
    if (!resolved.chosen) resolved.chosen = resolved.development;
    // Bounded like the tags without a table: requests name any tag.
    if (chains.size() >= kMaxChains) forgetChains();
    it = chains.emplace(locale.tag(), resolved).first;
  }
  chain = &it->second;
  recentChains[nextRecentChain] = RecentChain{locale, tag, chain};
  currentRecent = &recentChains[nextRecentChain];
  nextRecentChain = (nextRecentChain + 1) % kRecentChains;
}

HostChainResult HostStringCatalog::State::renderInContext(
    std::span<const HostChainEntry> chain, const HostLocale& locale,
    const std::optional<HostList>& arguments, HostTimeZone (*zone)(),
    std::vector<HostIcuTakenCase>* taken, std::vector<std::string>& problems) {
  HostRenderContext context(locale, zone, argumentFormatters);
  HostIcuRenderContext icu;
  icu.user = &locale;
  icu.formatters = &icuFormatters;
  icu.taken = taken;
  HostChainResult result = hostRenderFromChain(chain, arguments, isolateArguments, pluralRules,
                                               limits.maxBodyBytes, &icu, &context);
  problems = std::move(context.problems);
  return result;
}

namespace {

// Whether any argument is an object, which is what renders (and chooses a
// plural form) through the typed arguments' context.
bool hasObjectArgument(const std::optional<HostList>& arguments) {
  if (!arguments) return false;
  for (const HostValue& value : *arguments) {
    if (value.kind() == HostValue::Kind::dictionary) return true;
  }
  return false;
}

}  // namespace

// The slot of `key`, holding `key` (its hash worked out, its lookups none
// yet when it was not there).
HostStringCatalog::State::RememberedKey& HostStringCatalog::State::rememberedKey(
    std::string_view key) {
  RememberedKey* slot = &longKey;
  if (key.size() <= kMaxRememberedKeyBytes) {
    // Which pair is a matter of speed only: any bytes of the key would do.
    std::uint64_t head = 0;
    std::uint64_t tail = 0;
    if (key.size() >= 8) {
      std::memcpy(&head, key.data(), 8);
      std::memcpy(&tail, key.data() + key.size() - 8, 8);
    } else {
      std::memcpy(&head, key.data(), key.size());
    }
    const std::uint64_t mixed =
        (head ^ (tail * 0xC2B2AE3D27D4EB4Fu) ^ key.size()) * 0x9E3779B97F4A7C15u;
    const std::size_t pair = static_cast<std::size_t>(mixed >> 58) % kKeyPairs;
    RememberedKey* const slots = rememberedKeys[pair];
    std::uint8_t& lastUsed = lastUsedOfPair[pair];
    if (slots[lastUsed].valid && slots[lastUsed].key == key) return slots[lastUsed];
    lastUsed ^= 1;
    slot = &slots[lastUsed];
  }
  if (!slot->valid || slot->key != key) {
    slot->key.assign(key);
    slot->hash = EntryHash()(key);
    slot->valid = true;
    slot->nextLookup = 0;
    for (Lookup& lookup : slot->lookups) lookup = Lookup();
  }
  return *slot;
}

const TableEntry* HostStringCatalog::State::entry(const LookupTable& table, std::string_view key) {
  if (lastEntry.table == &table && lastEntry.slot->valid && lastEntry.slot->key == key) {
    return lastEntry.entry;
  }
  RememberedKey& remembered = rememberedKey(key);
  const TableEntry* found = nullptr;
  bool known = false;
  for (const Lookup& lookup : remembered.lookups) {
    if (lookup.table == &table) {
      found = lookup.entry;
      known = true;
      break;
    }
  }
  if (!known) {
    auto it = table.entries.find(HashedKey{key, remembered.hash});
    found = it == table.entries.end() ? nullptr : &it->second;
    // Past as many tables as a key keeps, the oldest lookup makes room.
    remembered.lookups[remembered.nextLookup] = Lookup{&table, found};
    remembered.nextLookup = (remembered.nextLookup + 1) % kLookupsPerKey;
  }
  lastEntry = LastEntry{&table, &remembered, found};
  return found;
}

const TableEntry* HostStringCatalog::State::pseudoEntry(HostPseudoLocale pseudo,
                                                        const LookupTable& development,
                                                        std::string_view key) {
  auto& entries = pseudoEntries[static_cast<std::size_t>(pseudo)];
  if (auto it = entries.find(key); it != entries.end()) return &it->second;
  auto found = development.entries.find(key);
  if (found == development.entries.end()) return nullptr;
  return &entries
              .emplace(std::string(key),
                       pseudoEntryOf(found->second, development.direction, syntax, pseudo))
              .first->second;
}

HostStringCatalog::HostStringCatalog(std::string developmentTag, bool isolateArguments,
                                     Source source)
    : state_(std::make_unique<State>()) {
  state_->developmentTag = std::move(developmentTag);
  state_->isolateArguments = isolateArguments;
  state_->source = std::move(source);
}

HostStringCatalog::~HostStringCatalog() = default;

void HostStringCatalog::addTable(std::string_view tag, std::map<std::string, std::string> texts) {
  LookupTable lookup;
  lookup.entries.reserve(texts.size());
  for (auto& [key, text] : texts) {
    lookup.entries.emplace(key, TableEntry{std::move(text), nullptr, {}, nullptr});
  }
  const std::string canonical = tableTag(tag);
  prepare(lookup, canonical, state_->syntax, state_->problems);
  state_->loaded.insert_or_assign(canonical, std::move(lookup));
  state_->forgetKeys();
}

void HostStringCatalog::setTextSyntax(HostTextSyntax syntax) { state_->syntax = syntax; }

void HostStringCatalog::setLimits(const HostBundleLimits& limits) { state_->limits = limits; }

const HostBundleLimits& HostStringCatalog::limits() const { return state_->limits; }

const std::string& HostStringCatalog::developmentTag() const { return state_->developmentTag; }

const std::string* HostStringCatalog::find(const HostLocale& locale, std::string_view key) {
  State& s = *state_;
  s.useLocale(locale);
  const LookupTable* chosen = s.chain->chosen;
  const LookupTable* development = s.chain->development;
  if (chosen) {
    if (const TableEntry* found = s.entry(*chosen, key)) return &found->text;
  }
  if (development && development != chosen) {
    if (const TableEntry* found = s.entry(*development, key)) return &found->text;
  }
  return nullptr;
}

std::optional<HostCatalogRender> HostStringCatalog::render(
    const HostLocale& locale, std::string_view key, const std::optional<HostList>& arguments,
    HostTimeZone (*zone)(), std::vector<HostIcuTakenCase>* taken) {
  State& s = *state_;
  s.useLocale(locale);
  const std::optional<HostPseudoLocale> pseudo = s.chain->pseudo;
  const std::size_t count = arguments ? arguments->size() : 0;
  // Most bodies are a plain `%` text of the chosen table that fits its
  // arguments: such a text renders straight from its prepared steps, with
  // nothing of the chain or the plural rules set up, and the typed
  // arguments' context only when an argument is an object.
  if (!pseudo && s.syntax == HostTextSyntax::printf && s.chain->chosen != nullptr) {
    const TableEntry* found = s.entry(*s.chain->chosen, key);
    if (found != nullptr && !found->plural && found->prepared.steps &&
        found->prepared.summary.fits(count)) {
      const std::optional<HostTextDirection> direction =
          s.isolateArguments ? std::optional(found->prepared.base) : std::nullopt;
      // Built in the place it is returned from, not moved there.
      std::optional<HostCatalogRender> rendered(std::in_place);
      HostCatalogRender& out = *rendered;
      if (hasObjectArgument(arguments)) {
        HostRenderContext context(locale, zone, s.argumentFormatters);
        out.body = hostExpandPreparedFormat(found->text, *found->prepared.steps, arguments,
                                            direction, s.limits.maxBodyBytes, &context);
        out.argumentProblems = std::move(context.problems);
      } else {
        out.body = hostExpandPreparedFormat(found->text, *found->prepared.steps, arguments,
                                            direction, s.limits.maxBodyBytes);
      }
      out.cut = hostCutAtCharacterBoundary(out.body, s.limits.maxBodyBytes);
      out.chosenTag = out.usedTag = s.chain->chosen->tag;
      return rendered;
    }
  }
  HostChainEntry entries[2];
  const LookupTable* from[2] = {};
  std::size_t size = 0;
  auto add = [&](const LookupTable* table) {
    if (table == nullptr || (size > 0 && table == from[0])) return;
    const TableEntry* found =
        pseudo ? s.pseudoEntry(*pseudo, *table, key) : s.entry(*table, key);
    if (found == nullptr) return;
    entries[size] = HostChainEntry{table->tag, found->text, found->plural.get(), table->direction,
                                   found->plural ? nullptr : &found->prepared,
                                   s.syntax == HostTextSyntax::icu, found->icu.get()};
    from[size++] = table;
  };
  add(s.chain->chosen);
  // The development language's text is only needed when the chosen one may
  // not fit, which is known in advance for a plain text and for a plural
  // entry all of whose forms fit.
  if (size == 0 ||
      (entries[0].icuSyntax ? !(entries[0].icu && entries[0].icu->fits(arguments))
       : entries[0].plural  ? !entries[0].plural->allFormsFit(count)
                            : !entries[0].prepared->summary.fits(count))) {
    add(s.chain->development);
  }
  if (size == 0) return std::nullopt;
  std::optional<HostCatalogRender> rendered(std::in_place);
  HostCatalogRender& out = *rendered;
  // Most bodies are `%` texts of texts and bare numbers: they need neither
  // the typed arguments' context (only objects render through it) nor the
  // ICU one, and set up neither.
  HostChainResult result =
      s.syntax == HostTextSyntax::printf && !hasObjectArgument(arguments)
          ? hostRenderFromChain(std::span(entries, size), arguments, s.isolateArguments,
                                s.pluralRules, s.limits.maxBodyBytes)
          : s.renderInContext(std::span(entries, size), locale, arguments, zone, taken,
                              out.argumentProblems);
  out.fellBack = result.used > 0;
  if (pseudo) hostPseudoFrameBody(result.body, *pseudo);
  out.pseudo = pseudo;
  out.cut = hostCutAtCharacterBoundary(result.body, s.limits.maxBodyBytes);
  out.body = std::move(result.body);
  out.chosenTag = from[0]->tag;
  out.usedTag = from[result.used]->tag;
  return rendered;
}

HostCatalogRender HostStringCatalog::renderKeyAsFormat(const HostLocale& locale,
                                                       std::string_view key,
                                                       const std::optional<HostList>& arguments,
                                                       HostTimeZone (*zone)()) {
  State& s = *state_;
  HostRenderContext context(locale, zone, s.argumentFormatters);
  HostCatalogRender out;
  out.body = hostExpandNotificationFormat(key, arguments, std::nullopt, s.limits.maxBodyBytes,
                                          &context);
  out.cut = hostCutAtCharacterBoundary(out.body, s.limits.maxBodyBytes);
  out.argumentProblems = std::move(context.problems);
  return out;
}

bool HostStringCatalog::hasProblems() const { return !state_->problems.empty(); }

std::vector<HostCatalogProblem> HostStringCatalog::takeProblems() {
  return std::exchange(state_->problems, {});
}
