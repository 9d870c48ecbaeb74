#include "projection.h"

#include <algorithm>
#include <bit>
#include <iterator>
#include <map>
#include <queue>

namespace {

constexpr std::uint32_t none = ~std::uint32_t{0};

} // namespace

std::uint64_t componentProjection::close(std::uint64_t x, std::size_t& steps) const {
  // Counted as a closure through the whole list counts at the least: the
  // component's names, the start and what it finds. So a budget set on
  // those closures cuts no search that they would have finished.
  steps += width_ + static_cast<std::size_t>(std::popcount(x));
  // The rules are few (those of one table); passes over them until none adds
  // a name cost less than the bookkeeping of a linear closure.
  for (bool grown = true; grown;) {
    grown = false;
    for (const auto& [left, right] : rules_) {
      if ((left & ~x) == 0 && (right & ~x) != 0) {
        x |= right;
        grown = true;
      }
    }
  }
  steps += static_cast<std::size_t>(std::popcount(x));
  return x;
}

projector::projector(closureOracle& oracle)
    : oracle_(oracle), localOf_(oracle.nameCount(), none),
      groupSeen_(oracle.index().groupCount(), 0), groupNeed_(oracle.index().groupCount(), 0) {}

std::optional<componentProjection> projector::project(std::span<const nameId> names,
                                                      std::size_t limit, std::size_t& steps) {
  const std::size_t m = names.size();
  const std::vector<nameId> reach = closeAround(names);
  const auto next = static_cast<std::uint32_t>(reach.size());
  rules_.clear();
  // The lists keep their room from one component to the next.
  if (yielding_.size() < next) {
    yielding_.resize(next);
    using_.resize(next);
  }
  for (std::uint32_t i = 0; i < next; ++i) {
    yielding_[i].clear();
    using_[i].clear();
  }
  made_ = 0;
  limit_ = limit * (1 + reach.size() / 64);
  m_ = static_cast<std::uint32_t>(m);
  // Only rules to names that lead into C are made, and none when even
  // those are past the limit: a dense list around a wide table gives up here,
  // before its rules are made and compared.
  markLeadingIn(next);
  std::size_t wanted = 0;
  for (const std::uint32_t g : fired_) {
    oracle_.index().forEachRight(g, [&](nameId id) { wanted += leadsIn(id) ? 1 : 0; });
  }
  work_ += wanted;
  // Each rule made is checked against those to the same name; when that
  // grows too long, the elimination costs more than the closures it spares,
  // and the component is left to them.
  workLimit_ = work_ + workPerRule * limit_;
  if (wanted <= limit_) {
    for (std::size_t k = 0; k < fired_.size() && made_ <= limit_; ++k) {
      take(fired_[k]);
    }
  } else {
    made_ = limit_ + 1;
  }
  const bool within = made_ <= limit_ && eliminateOutside(next);
  steps += work_ + made_;
  clear(reach);
  if (!within) {
    rules_.clear();
    return std::nullopt;
  }
  std::map<std::uint64_t, std::uint64_t> byLeft;
  for (const rule& r : rules_) {
    if (r.live && r.outside.empty() && r.right < m_) {
      byLeft[r.inside] |= std::uint64_t{1} << r.right;
    }
  }
  rules_.clear();
  componentProjection result;
  result.width_ = m;
  result.rules_.assign(byLeft.begin(), byLeft.end());
  return result;
}

bool projector::eliminateOutside(std::uint32_t count) {
  // The names with the fewest combinations first; a count that grew since
  // it was queued is queued again.
  using entry = std::pair<std::size_t, std::uint32_t>;
  std::priority_queue<entry, std::vector<entry>, std::greater<>> order;
  const auto live = [&](const std::vector<std::uint32_t>& ids) {
    return static_cast<std::size_t>(
        std::count_if(ids.begin(), ids.end(), [&](std::uint32_t r) { return rules_[r].live; }));
  };
  const auto cost = [&](std::uint32_t o) {
    work_ += yielding_[o].size() + using_[o].size();
    return live(yielding_[o]) * live(using_[o]);
  };
  // A name that leads nowhere into C is in no rule.
  for (std::uint32_t o = m_; o < count; ++o) {
    if (leads_[o]) {
      order.emplace(cost(o), o);
    }
  }
  std::vector<bool> gone(count, false);
  while (!order.empty()) {
    const auto [was, o] = order.top();
    order.pop();
    if (gone[o]) {
      continue;
    }
    if (const std::size_t now = cost(o); now > was) {
      order.emplace(now, o);
      continue;
    }
    gone[o] = true;
    eliminate(o);
    if (made_ > limit_) {
      return false;
    }
  }
  return true;
}

std::vector<nameId> projector::closeAround(std::span<const nameId> names) {
  // closure(C) by counting down each group's left-hand names, numbering the
  // names locally as they are found (C's own first) and keeping the groups
  // that fire: exactly those whose left-hand side lies in closure(C).
  const dependencyIndex& index = oracle_.rankedIndex();
  ++round_;
  work_ = 0;
  fired_.clear();
  // A name that ranks above every name of C in either order cannot help
  // derive any of them: it is neither kept nor followed.
  const rankCeiling toward(index, names);
  std::vector<nameId> reach;
  const auto found = [&](nameId id) {
    ++work_;
    if (!toward.mayLead(id)) {
      return;
    }
    if (localOf_[id] == none) {
      localOf_[id] = static_cast<std::uint32_t>(reach.size());
      reach.push_back(id);
    }
  };
  for (const nameId id : names) {
    found(id);
  }
  const auto fire = [&](std::size_t g) {
    fired_.push_back(static_cast<std::uint32_t>(g));
    index.forEachRight(g, found);
  };
  if (const std::int64_t empty = index.emptyGroup(); empty >= 0) {
    fire(static_cast<std::size_t>(empty));
  }
  // `reach` grows as groups fire: it is its own queue.
  for (std::size_t at = 0; at < reach.size();) {
    const nameId id = reach[at++];
    for (const std::uint32_t g : index.groupsWith(id)) {
      ++work_;
      if (groupSeen_[g] != round_) {
        groupSeen_[g] = round_;
        groupNeed_[g] = index.groupSize(g);
      }
      if (--groupNeed_[g] == 0) {
        fire(g);
      }
    }
  }
  return reach;
}

void projector::take(std::uint32_t g) {
  const dependencyIndex& index = oracle_.index();
  bool any = false;
  index.forEachRight(g, [&](nameId id) { any = any || leadsIn(id); });
  if (!any) {
    return;
  }
  rule r;
  for (const nameId id : index.groupLeft(g)) {
    const std::uint32_t local = localOf_[id];
    if (local < m_) {
      r.inside |= std::uint64_t{1} << local;
    } else {
      r.outside.push_back(local);
    }
  }
  std::sort(r.outside.begin(), r.outside.end());
  index.forEachRight(g, [&](nameId id) {
    if (!leadsIn(id)) {
      return;
    }
    rule one = r;
    one.right = localOf_[id];
    add(std::move(one));
  });
}

bool projector::leadsIn(nameId id) const { return localOf_[id] != none && leads_[localOf_[id]]; }

void projector::markLeadingIn(std::uint32_t count) {
  // Backwards from C along the groups that fire: a name from which no chain
  // of them leads into C helps derive nothing that is kept. The groups that
  // yield each local name are laid out in one array, cut per name.
  const dependencyIndex& index = oracle_.index();
  leads_.assign(count, false);
  yieldedStart_.assign(count + 1, 0);
  const auto eachYielded = [&](auto&& each) {
    for (const std::uint32_t g : fired_) {
      index.forEachRight(g, [&](nameId id) {
        if (localOf_[id] != none) {
          each(localOf_[id], g);
        }
      });
    }
  };
  eachYielded([&](std::uint32_t local, std::uint32_t) { ++yieldedStart_[local + 1]; });
  for (std::uint32_t i = 0; i < count; ++i) {
    yieldedStart_[i + 1] += yieldedStart_[i];
  }
  work_ += yieldedStart_[count];
  yieldedBy_.resize(yieldedStart_[count]);
  yieldedNext_.assign(yieldedStart_.begin(), yieldedStart_.end() - 1);
  eachYielded([&](std::uint32_t local, std::uint32_t g) { yieldedBy_[yieldedNext_[local]++] = g; });
  std::vector<std::uint32_t> queue;
  for (std::uint32_t i = 0; i < m_; ++i) {
    leads_[i] = true;
    queue.push_back(i);
  }
  for (std::size_t at = 0; at < queue.size(); ++at) {
    for (std::uint32_t k = yieldedStart_[queue[at]]; k != yieldedStart_[queue[at] + 1]; ++k) {
      for (const nameId id : index.groupLeft(yieldedBy_[k])) {
        ++work_;
        const std::uint32_t local = localOf_[id];
        if (!leads_[local]) {
          leads_[local] = true;
          queue.push_back(local);
        }
      }
    }
  }
}

bool projector::subsumed(const rule& r) const {
  return std::any_of(yielding_[r.right].begin(), yielding_[r.right].end(), [&](std::uint32_t i) {
    const rule& q = rules_[i];
    return q.live && (q.inside & ~r.inside) == 0 &&
           std::includes(r.outside.begin(), r.outside.end(), q.outside.begin(), q.outside.end());
  });
}

bool projector::add(rule r) {
  const bool tautology = r.right < m_
                             ? (r.inside >> r.right & 1U) != 0
                             : std::binary_search(r.outside.begin(), r.outside.end(), r.right);
  if (tautology) {
    return true;
  }
  work_ += yielding_[r.right].size();
  if (work_ > workLimit_) {
    made_ = limit_ + 1; // as good as past the limit: the work would not pay
    return false;
  }
  if (subsumed(r)) {
    return true;
  }
  // Rules to the same name that this one's left-hand side lies within are
  // no longer needed.
  for (const std::uint32_t i : yielding_[r.right]) {
    rule& q = rules_[i];
    if (q.live && (r.inside & ~q.inside) == 0 &&
        std::includes(q.outside.begin(), q.outside.end(), r.outside.begin(), r.outside.end())) {
      q.live = false;
    }
  }
  ++made_;
  const auto id = static_cast<std::uint32_t>(rules_.size());
  yielding_[r.right].push_back(id);
  for (const std::uint32_t o : r.outside) {
    using_[o].push_back(id);
  }
  rules_.push_back(std::move(r));
  return made_ <= limit_;
}

void projector::eliminate(std::uint32_t o) {
  std::vector<std::uint32_t> from;
  std::vector<std::uint32_t> into;
  for (const std::uint32_t r : yielding_[o]) {
    if (rules_[r].live) {
      from.push_back(r);
      rules_[r].live = false;
    }
  }
  for (const std::uint32_t r : using_[o]) {
    if (rules_[r].live) {
      into.push_back(r);
      rules_[r].live = false;
    }
  }
  for (const std::uint32_t q : into) {
    for (const std::uint32_t p : from) {
      ++work_;
      rule r;
      r.right = rules_[q].right;
      r.inside = rules_[q].inside | rules_[p].inside;
      const auto& a = rules_[q].outside;
      const auto& b = rules_[p].outside;
      std::set_union(a.begin(), a.end(), b.begin(), b.end(), std::back_inserter(r.outside));
      r.outside.erase(std::remove(r.outside.begin(), r.outside.end(), o), r.outside.end());
      if (!add(std::move(r))) {
        return;
      }
    }
  }
}

void projector::clear(std::span<const nameId> reach) {
  for (const nameId id : reach) {
    localOf_[id] = none;
  }
}
