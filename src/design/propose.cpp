#include "propose.h"

#include "explain.h"
#include "failure.h"
#include "staged.h"

#include <algorithm>
#include <iterator>
#include <random>
#include <string_view>

namespace {

bool contains(std::span<const nameId> outer, std::span<const nameId> inner) {
  return std::includes(outer.begin(), outer.end(), inner.begin(), inner.end());
}

// Drops empty components and every component within another (of equal ones,
// the first stays): the join loses nothing by it, nor does any dependency.
void dropContained(std::vector<std::vector<nameId>>& components) {
  std::vector<std::vector<nameId>> kept;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const auto& c = components[i];
    bool within = c.empty();
    for (std::size_t j = 0; j < components.size() && !within; ++j) {
      within = j != i && contains(components[j], c) && (components[j].size() > c.size() || j < i);
    }
    if (!within) {
      kept.push_back(c);
    }
  }
  components = std::move(kept);
}

// The components as the staged check takes them: ids of the input's
// dependency names, leaving out names no dependency mentions.
std::vector<std::vector<nameId>> asCheckIds(const relat& dependencies, const designModel& model,
                                            const std::vector<std::vector<nameId>>& components) {
  std::vector<std::vector<nameId>> ids(components.size());
  for (std::size_t c = 0; c < components.size(); ++c) {
    for (const nameId id : components[c]) {
      const nameId there = dependencies.names.find(model.name(id));
      if (there != nameTable::missing) {
        ids[c].push_back(there);
      }
    }
    std::sort(ids[c].begin(), ids[c].end());
  }
  return ids;
}

// Tries orders of the components with the staged check and puts the first
// that preserves every dependency in place; the order stays as it is when
// none of them does. The orders: as given, reversed, widest first, narrowest
// first, then seeded shuffles.
void orderForStagedCheck(const inputFile& input, const designModel& model,
                         std::vector<std::vector<nameId>>& components) {
  const relat& dependencies = input.dependencies();
  const auto preserves = [&](const std::vector<std::vector<nameId>>& order) {
    return stagedCheck(dependencies.deps[0], dependencies.deps[1], dependencies.names.size(),
                       asCheckIds(dependencies, model, order))
        .preservesAll();
  };
  std::vector<std::vector<std::vector<nameId>>> orders{components};
  orders.emplace_back(components.rbegin(), components.rend());
  auto bySize = components;
  std::stable_sort(bySize.begin(), bySize.end(),
                   [](const auto& a, const auto& b) { return a.size() > b.size(); });
  orders.push_back(bySize);
  orders.emplace_back(bySize.rbegin(), bySize.rend());
  constexpr std::size_t shuffles = 12;
  std::mt19937_64 random(1);
  for (std::size_t i = 0; i < shuffles && components.size() > 2; ++i) {
    auto shuffled = components;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    orders.push_back(std::move(shuffled));
  }
  for (auto& order : orders) {
    if (preserves(order)) {
      components = std::move(order);
      return;
    }
  }
}

// The bytes of OUTPUT: the components, one per line in byte order of their
// names, the separator, and the input's dependency block as it stands.
std::string outputBytes(const inputFile& input, const designModel& model,
                        const std::vector<std::vector<nameId>>& components) {
  const std::string_view inputBytes = input.bytes();
  std::string bytes;
  for (const auto& component : components) {
    auto names = component;
    model.sortByName(names);
    std::string line;
    for (std::size_t i = 0; i < names.size(); ++i) {
      line += (i > 0 ? "," : "");
      line += model.name(names[i]);
    }
    // A lone empty name is written as "," (an empty line would end the block).
    bytes += line.empty() ? "," : line;
    bytes += '\n';
  }
  bytes += '\n';
  // The block begins after the component lines and the separator line, and
  // holds one line per dependency; every reader cuts lines at LF.
  std::size_t at = 0;
  for (long line = 1; line < input.firstDependencyLine() && at < inputBytes.size(); ++line) {
    const auto end = inputBytes.find('\n', at);
    at = end == std::string_view::npos ? inputBytes.size() : end + 1;
  }
  std::size_t end = at;
  for (std::size_t k = 0; k < input.dependencies().dependencyCount(); ++k) {
    const auto lineEnd = inputBytes.find('\n', end);
    end = lineEnd == std::string_view::npos ? inputBytes.size() : lineEnd + 1;
  }
  bytes.append(inputBytes.substr(at, end - at));
  return bytes;
}

// Whether `written` reads back as the components meant, by name.
bool readsBackAs(const inputFile& written, const designModel& model,
                 const std::vector<std::vector<nameId>>& components) {
  const attrs& schema = written.schema();
  if (static_cast<std::size_t>(schema.numberOfAttrs()) != components.size()) {
    return false;
  }
  for (std::size_t c = 0; c < components.size(); ++c) {
    attrSet meant;
    for (const nameId id : components[c]) {
      meant.emplace(model.name(id));
    }
    if (schema.current(static_cast<int>(c)) != meant) {
      return false;
    }
  }
  return true;
}

} // namespace

std::vector<std::vector<nameId>> synthesizeThird(std::span<const singleDependency> cover,
                                                 const keyList& keys) {
  // One component per left-hand side, in the order the cover first names it.
  std::vector<std::vector<nameId>> components;
  std::vector<const std::vector<nameId>*> lefts;
  for (const auto& d : cover) {
    const auto at = std::find_if(lefts.begin(), lefts.end(),
                                 [&](const std::vector<nameId>* l) { return *l == d.left; });
    if (at == lefts.end()) {
      lefts.push_back(&d.left);
      components.push_back(d.left);
      components.back().push_back(d.right);
    } else {
      components[static_cast<std::size_t>(at - lefts.begin())].push_back(d.right);
    }
  }
  for (auto& c : components) {
    std::sort(c.begin(), c.end());
  }
  const bool holdsKey = std::any_of(components.begin(), components.end(), [&](const auto& c) {
    return std::any_of(keys.keys.begin(), keys.keys.end(),
                       [&](const auto& k) { return contains(c, k); });
  });
  if (!holdsKey && !keys.keys.empty()) {
    components.push_back(keys.keys.front());
  }
  dropContained(components);
  return components;
}

// A pair a, b of y with a in closure(y - a - b), if there is one: then y
// is not in BCNF, and y - b keeps a dependency that violates it.
std::optional<std::pair<nameId, nameId>> violatingPair(closureOracle& oracle,
                                                       const std::vector<nameId>& y) {
  std::vector<nameId> rest;
  for (const nameId a : y) {
    for (const nameId b : y) {
      if (a == b) {
        continue;
      }
      rest.clear();
      std::copy_if(y.begin(), y.end(), std::back_inserter(rest),
                   [&](nameId id) { return id != a && id != b; });
      if (!oracle.reachedOf(rest, std::span<const nameId>(&a, 1)).empty()) {
        return std::pair{a, b};
      }
    }
  }
  return std::nullopt;
}

std::vector<std::vector<nameId>> decomposeBcnf(const designModel& model,
                                               std::span<const singleDependency> cover) {
  closureOracle oracle = oracleOf(model.nameCount(), cover);
  std::vector<nameId> all(model.nameCount());
  for (std::size_t id = 0; id < all.size(); ++id) {
    all[id] = static_cast<nameId>(id);
  }
  std::vector<std::vector<nameId>> work{all};
  std::vector<std::vector<nameId>> done;
  while (!work.empty()) {
    auto r = std::move(work.back());
    work.pop_back();
    auto y = r;
    std::optional<nameId> split;
    while (const auto pair = violatingPair(oracle, y)) {
      split = pair->first;
      y.erase(std::find(y.begin(), y.end(), pair->second));
    }
    if (!split) {
      done.push_back(std::move(r));
      continue;
    }
    done.push_back(y);
    r.erase(std::find(r.begin(), r.end(), *split));
    work.push_back(std::move(r));
  }
  std::reverse(done.begin(), done.end());
  dropContained(done);
  return done;
}

proposal propose(proposalKind kind, const inputFile& input, const designModel& model,
                 const std::vector<singleDependency>& cover, const keyList& keys,
                 const std::string& outputName) {
  proposal result;
  if (kind == proposalKind::third) {
    result.components = synthesizeThird(cover, keys);
    orderForStagedCheck(input, model, result.components);
  } else {
    result.components = decomposeBcnf(model, cover);
  }
  result.bytes = outputBytes(input, model, result.components);
  const inputFile written(result.bytes);
  if (!readsBackAs(written, model, result.components)) {
    throw failure(outputName,
                  "a proposed component holds a name that a component line cannot hold");
  }
  const explanation explained(written);
  result.stagedPreserved = explained.stagedPreservesAll();
  result.textbookPreserved = explained.textbookPreservesAll();
  for (std::size_t k = 0; k < explained.dependencyCount(); ++k) {
    if (!explained.textbookKeeps(k)) {
      result.textbookLost.push_back(k);
    }
  }
  return result;
}
