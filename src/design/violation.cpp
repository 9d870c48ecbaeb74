#include "violation.h"

#include "id_sets.h"
#include "single_closure.h"

#include <algorithm>
#include <cstdint>

namespace {

// How many dependencies of the cover within one component are tried, the
// fewest left-hand names first, before the violation found is kept instead.
constexpr std::size_t triedDependencies = 64;

// One component's names and prime names, marked by id while it is looked at
// (and cleared after, so that the marks cost what the component holds).
class componentMarks {
public:
  explicit componentMarks(std::size_t nameCount) : in_(nameCount, 0), prime_(nameCount, 0) {}
  void enter(std::span<const nameId> names, const componentForm& form) {
    names_ = names;
    keys_ = form.keys;
    mark(1);
  }
  void leave() { mark(0); }
  bool holds(std::span<const nameId> ids) const {
    return std::all_of(ids.begin(), ids.end(), [&](nameId id) { return in_[id] != 0; });
  }
  bool prime(nameId id) const { return prime_[id] != 0; }

private:
  void mark(std::uint8_t value) {
    for (const nameId id : names_) {
      in_[id] = value;
    }
    for (const auto& key : keys_) {
      for (const nameId id : key) {
        prime_[id] = value;
      }
    }
  }

  std::span<const nameId> names_;
  std::span<const std::vector<nameId>> keys_;
  std::vector<std::uint8_t> in_, prime_;
};

// Whether X -> a, which holds, breaks the form above `form` in the component:
// BCNF (X no superkey), 3NF (besides, a not prime), or 2NF (a not prime, X
// within a key and not all of it).
bool breaks(const componentMarks& marks, const componentForm& form, const singleDependency& d) {
  if (form.form == normalForm::first) {
    return !marks.prime(d.right) &&
           std::any_of(form.keys.begin(), form.keys.end(), [&](const std::vector<nameId>& key) {
             return key.size() > d.left.size() &&
                    std::includes(key.begin(), key.end(), d.left.begin(), d.left.end());
           });
  }
  if (form.form == normalForm::second && marks.prime(d.right)) {
    return false;
  }
  return !form.holdsKey(d.left);
}

// The violation's left side without the names that its right-hand name does
// not need; each part of the left side breaks the same form.
void leftReduce(closureOracle& oracle, singleDependency& violation) {
  for (std::size_t i = violation.left.size(); i-- > 0;) {
    const auto smaller = without(violation.left, violation.left[i]);
    if (!oracle
             .reachedOf(smaller, std::span<const nameId>(&violation.right, 1),
                        closureOracle::route::towardWanted)
             .empty()) {
      violation.left = smaller;
    }
  }
}

} // namespace

void showCoverViolations(closureOracle& oracle, std::span<const singleDependency> cover,
                         const std::vector<std::vector<nameId>>& components,
                         std::vector<componentForm>& forms) {
  const dependenciesByName byRight(cover, oracle.nameCount(), rightOf);
  componentMarks marks(oracle.nameCount());
  for (std::size_t c = 0; c < forms.size(); ++c) {
    componentForm& form = forms[c];
    if (!form.violation || form.form == normalForm::undecided) {
      continue;
    }
    marks.enter(components[c], form);
    std::vector<std::uint32_t> within;
    for (const nameId a : components[c]) {
      for (const std::uint32_t j : byRight.of(a)) {
        if (marks.holds(cover[j].left)) {
          within.push_back(j);
        }
      }
    }
    std::sort(within.begin(), within.end(), [&](std::uint32_t x, std::uint32_t y) {
      return std::pair{cover[x].left.size(), x} < std::pair{cover[y].left.size(), y};
    });
    within.resize(std::min(within.size(), triedDependencies));
    const auto shown = std::find_if(within.begin(), within.end(),
                                    [&](std::uint32_t j) { return breaks(marks, form, cover[j]); });
    if (shown != within.end()) {
      form.violation = cover[*shown];
    } else {
      leftReduce(oracle, *form.violation);
    }
    marks.leave();
  }
}
