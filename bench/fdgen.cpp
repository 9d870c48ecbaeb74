// fdgen TIER KIND SEED
//
// Writes a seeded, reproducible input for fdpreserve on standard output.
// TIER is one of textbook, medium, large, crossing, discovered (see the table
// below); KIND is "true" for an input whose verdict is preserving, or "false"
// for one that is preserving except for its last dependency line.
//
// How the inputs are built, so that their verdict is known by construction:
// - Attributes col_0 ... col_{A-1}. Component c holds `width` consecutive
//   attributes, the first component starting at col_0 and the last ending at
//   col_{A-1}, spread evenly: neighbouring components overlap, like tables
//   that share key columns, and every attribute lies in some component. The
//   discovered tier lays its components out as a ring instead (component c
//   starts at c * A / components, modulo A), so that its twelve components
//   hold enough distinct dependencies for a million lines.
// - Most dependencies lie within one component (left-hand side and right-hand
//   side drawn from it), which the check always counts as preserved.
// - A crossing dependency X -> y has X in component a and y in component a + 1
//   but not in a. It is preserved through a bridge that the generator adds
//   with it: X -> m and m -> y, m lying in both components.
// - All dependencies are distinct. Left-hand sizes are drawn in proportion to
//   how many distinct dependencies of each size a component can hold, as
//   dependency discovery on wide tables tends to find mostly wide left sides.
// - KIND false appends X -> lost_column, where lost_column lies in no
//   component: the one dependency that cannot be preserved.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace {

// Wide members first, so that the struct packs without holes.
struct tier {
  std::string_view name;
  long dependencies;
  double crossing; // share of dependencies that cross components
  int attributes;
  int components;
  int width;
  int maxLeft;
  int maxRight;
  bool ring;
};

constexpr tier tiers[] = {
    {"textbook", 20, 0.2, 26, 6, 6, 2, 2, false},
    {"medium", 300, 0.2, 100, 12, 16, 3, 2, false},
    {"large", 10000, 0.2, 1000, 50, 40, 3, 2, false},
    {"crossing", 5000, 0.2, 200, 20, 20, 3, 2, false},
    {"discovered", 1000000, 0.2, 60, 12, 20, 4, 1, true},
};

class generator {
public:
  generator(const tier& t, std::uint64_t seed) : t_(t), random_(seed) {
    for (int c = 0; c < t.components; ++c) {
      const int start = t.ring              ? c * t.attributes / t.components
                        : t.components == 1 ? 0
                                            : c * (t.attributes - t.width) / (t.components - 1);
      std::vector<int>& members = components_.emplace_back();
      for (int i = 0; i < t.width; ++i) {
        members.push_back((start + i) % t.attributes);
      }
    }
    // Weight of each left-hand size: the number of distinct dependencies of
    // that size within one component, C(width, s) * (width - s).
    double ways = 1;
    for (int s = 1; s <= t.maxLeft; ++s) {
      ways = ways * (t.width - s + 1) / s;
      sizeWeights_.push_back(ways * (t.width - s));
    }
  }

  void run(bool preserving) {
    for (int c = 0; c < t_.components; ++c) {
      std::string line;
      for (const int a : components_[c]) {
        if (!line.empty()) {
          line += ',';
        }
        line += name(a);
      }
      std::printf("%s\n", line.c_str());
    }
    std::printf("\n");
    std::uniform_real_distribution<double> share(0, 1);
    while (emitted_ < t_.dependencies) {
      if (t_.components > 1 && share(random_) < t_.crossing) {
        crossing();
      } else {
        within(pick(t_.components));
      }
    }
    if (!preserving) {
      const auto left = leftSide(components_[pick(t_.components)]);
      std::printf("%s->lost_column\n", list(left).c_str());
    }
  }

private:
  int pick(int bound) { return std::uniform_int_distribution<int>(0, bound - 1)(random_); }

  static std::string name(int a) { return "col_" + std::to_string(a); }

  static std::string list(const std::vector<int>& attributes) {
    std::string text;
    for (const int a : attributes) {
      if (!text.empty()) {
        text += ',';
      }
      text += name(a);
    }
    return text;
  }

  // A left-hand side drawn from `members`, of a size drawn by its weight.
  std::vector<int> leftSide(const std::vector<int>& members) {
    std::discrete_distribution<int> size(sizeWeights_.begin(), sizeWeights_.end());
    std::vector<int> pool = members;
    std::vector<int> chosen;
    for (int s = size(random_) + 1; s > 0; --s) {
      const int i = pick(static_cast<int>(pool.size()));
      chosen.push_back(pool[i]);
      pool.erase(pool.begin() + i);
    }
    return chosen;
  }

  // Emits left -> right unless that dependency was emitted before.
  void emit(std::vector<int> left, std::vector<int> right) {
    std::sort(left.begin(), left.end());
    std::sort(right.begin(), right.end());
    std::string line = list(left) + "->" + list(right);
    if (emitted_ < t_.dependencies && seen_.insert(line).second) {
      std::printf("%s\n", line.c_str());
      ++emitted_;
      misses_ = 0;
    } else if (++misses_ > 1000000) {
      std::fputs("fdgen: the components hold too few distinct dependencies\n", stderr);
      std::exit(1);
    }
  }

  void within(int c) {
    const auto& members = components_[c];
    auto left = leftSide(members);
    std::vector<int> rest;
    for (const int a : members) {
      if (std::find(left.begin(), left.end(), a) == left.end()) {
        rest.push_back(a);
      }
    }
    std::vector<int> right;
    const int count = 1 + pick(t_.maxRight);
    for (int i = 0; i < count && !rest.empty(); ++i) {
      const int j = pick(static_cast<int>(rest.size()));
      right.push_back(rest[j]);
      rest.erase(rest.begin() + j);
    }
    emit(left, right);
  }

  void crossing() {
    const int a = pick(t_.components - 1);
    const auto& here = components_[a];
    const auto& next = components_[a + 1];
    std::vector<int> shared;
    std::vector<int> beyond;
    for (const int x : next) {
      (std::find(here.begin(), here.end(), x) != here.end() ? shared : beyond).push_back(x);
    }
    if (shared.empty() || beyond.empty()) {
      return within(a);
    }
    auto left = leftSide(here);
    const int bridge = shared[pick(static_cast<int>(shared.size()))];
    if (std::find(left.begin(), left.end(), bridge) != left.end()) {
      return within(a);
    }
    const int target = beyond[pick(static_cast<int>(beyond.size()))];
    // The bridge goes first, so that a crossing dependency is never written
    // without it when the budget of dependencies runs out.
    emit(left, {bridge});
    emit({bridge}, {target});
    emit(left, {target});
  }

  const tier& t_;
  std::mt19937_64 random_;
  std::vector<std::vector<int>> components_;
  std::vector<double> sizeWeights_;
  std::unordered_set<std::string> seen_;
  long emitted_ = 0;
  long misses_ = 0;
};

} // namespace

int main(int argc, char** argv) {
  if (argc != 4) {
    std::fputs("usage: fdgen textbook|medium|large|crossing|discovered true|false SEED\n", stderr);
    return 2;
  }
  const std::string_view kind = argv[2];
  for (const auto& t : tiers) {
    if (t.name == argv[1] && (kind == "true" || kind == "false")) {
      generator(t, std::strtoull(argv[3], nullptr, 10)).run(kind == "true");
      return 0;
    }
  }
  std::fprintf(stderr, "fdgen: unknown tier or kind: %s %s\n", argv[1], argv[2]);
  return 2;
}
