#include "design_model.h"

#include "id_sets.h"

#include <algorithm>
#include <map>
#include <numeric>
#include <string>

designModel::designModel(const inputFile& input) {
  const attrs& schema = input.schema();
  const relat& dependencies = input.dependencies();
  // The decomposition's table numbers the component names in order of first
  // appearance, and the dependencies' table the names of the dependency
  // block; interning both in id order numbers U in order of first appearance
  // in the file.
  std::vector<nameId> fromSchema(schema.names.size());
  for (std::size_t id = 0; id < fromSchema.size(); ++id) {
    fromSchema[id] = names_.intern(schema.names.name(static_cast<nameId>(id)));
  }
  std::vector<nameId> fromDependencies(dependencies.names.size());
  for (std::size_t id = 0; id < fromDependencies.size(); ++id) {
    fromDependencies[id] = names_.intern(dependencies.names.name(static_cast<nameId>(id)));
  }
  components_.resize(schema.attrLists.size());
  for (std::size_t i = 0; i < components_.size(); ++i) {
    for (const nameId id : schema.attrLists[i]) {
      components_[i].push_back(fromSchema[id]);
    }
    std::sort(components_[i].begin(), components_[i].end());
  }
  // The groups: one per distinct left-hand run, the right-hand sides of its
  // lines gathered while the list is read once in order.
  const setList& left = dependencies.deps[0];
  const setList& right = dependencies.deps[1];
  std::vector<std::vector<nameId>> rights(left.runCount());
  for (std::size_t k = 0; k < left.size(); ++k) {
    auto& into = rights[left.runOf(k)];
    for (const nameId id : right[k]) {
      into.push_back(fromDependencies[id]);
    }
  }
  std::vector<nameId> ids;
  for (std::size_t r = 0; r < rights.size(); ++r) {
    ids.clear();
    for (const nameId id : left.run(r)) {
      ids.push_back(fromDependencies[id]);
    }
    groupLeft_.append(ids);
    groupRight_.append(rights[r]);
  }
  findOutside();
}

designModel::designModel(
    const std::vector<std::string>& names, const std::vector<std::vector<nameId>>& components,
    const std::vector<std::pair<std::vector<nameId>, std::vector<nameId>>>& dependencies) {
  for (const auto& name : names) {
    names_.intern(name);
  }
  for (auto component : components) {
    std::sort(component.begin(), component.end());
    component.erase(std::unique(component.begin(), component.end()), component.end());
    components_.push_back(std::move(component));
  }
  std::map<std::vector<nameId>, std::size_t> groupOf;
  std::vector<std::vector<nameId>> lefts;
  std::vector<std::vector<nameId>> rights;
  for (const auto& [l, r] : dependencies) {
    auto key = l;
    std::sort(key.begin(), key.end());
    key.erase(std::unique(key.begin(), key.end()), key.end());
    const auto [at, fresh] = groupOf.try_emplace(key, lefts.size());
    if (fresh) {
      lefts.push_back(key);
      rights.emplace_back();
    }
    rights[at->second].insert(rights[at->second].end(), r.begin(), r.end());
  }
  for (std::size_t g = 0; g < lefts.size(); ++g) {
    groupLeft_.append(lefts[g]);
    groupRight_.append(rights[g]);
  }
  findOutside();
}

void designModel::findOutside() {
  std::vector<std::uint8_t> held(nameCount(), 0);
  for (const auto& component : components_) {
    for (const nameId id : component) {
      held[id] = 1;
    }
  }
  for (nameId id = 0; id < nameCount(); ++id) {
    if (held[id] == 0) {
      outside_.push_back(id);
    }
  }
}

const std::vector<std::uint32_t>& designModel::placesByName() const {
  if (placeByName_.empty() && nameCount() > 0) {
    idsByName_.resize(nameCount());
    std::iota(idsByName_.begin(), idsByName_.end(), nameId{0});
    std::sort(idsByName_.begin(), idsByName_.end(),
              [this](nameId a, nameId b) { return name(a) < name(b); });
    placeByName_.resize(nameCount());
    for (std::uint32_t place = 0; place < idsByName_.size(); ++place) {
      placeByName_[idsByName_[place]] = place;
    }
  }
  return placeByName_;
}

void designModel::sortByName(std::vector<nameId>& ids) const {
  // Past a few hundred names, sorting the list by bytes costs more than
  // placing every name once, and so do short lists once they have held as
  // many names as U; a list of a good share of U is fastest read off in
  // place order.
  constexpr std::size_t longList = 256;
  if (ids.size() < longList && placeByName_.empty() && sortedByBytes_ < nameCount()) {
    sortedByBytes_ += ids.size();
    std::sort(ids.begin(), ids.end(), [this](nameId a, nameId b) { return name(a) < name(b); });
    return;
  }
  const auto& place = placesByName();
  if (ids.size() < nameCount() / 8) {
    std::sort(ids.begin(), ids.end(), [&](nameId a, nameId b) { return place[a] < place[b]; });
    return;
  }
  std::vector<std::uint32_t> times(nameCount(), 0);
  for (const nameId id : ids) {
    ++times[place[id]];
  }
  auto out = ids.begin();
  for (std::uint32_t at = 0; at < times.size(); ++at) {
    out = std::fill_n(out, times[at], idsByName_[at]);
  }
}
