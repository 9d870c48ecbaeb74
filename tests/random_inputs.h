// Seeded random inputs for the tests that compare the program's check with
// the reference model, and its parts with naive models: small ones with
// awkward names, wide ones whose sets span several machine words, ones of many
// small components along chains of dependencies, and large ones.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

// Small name alphabets, so that dependencies interact, with the awkward names
// mixed in: the empty name, a name with a blank, and a byte above 127.
class inputMaker {
public:
  explicit inputMaker(std::uint64_t seed) : random_(seed) {}

  struct input {
    std::vector<std::string> components;
    std::vector<std::string> dependencies;
  };

  input make() {
    const int alphabet = pick(2, 7);
    input in;
    const int components = pick(0, 4);
    for (int c = 0; c < components; ++c) {
      in.components.push_back(list(alphabet, pick(0, 4)));
    }
    // Now and then a component line repeats an earlier one.
    if (components > 0 && pick(0, 5) == 0) {
      in.components.push_back(in.components[static_cast<std::size_t>(pick(0, components - 1))]);
    }
    const int dependencies = pick(0, 6);
    for (int d = 0; d < dependencies; ++d) {
      // Left-hand sides are often empty or a single name, and names outside
      // every component (the alphabet is wider for dependencies) appear too.
      const int wide = alphabet + pick(0, 1);
      in.dependencies.push_back(list(wide, pick(0, 3)) + "->" + list(wide, pick(0, 2)));
    }
    if (dependencies > 0 && pick(0, 5) == 0) {
      in.dependencies.push_back(in.dependencies[0]);
    }
    return in;
  }

private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  std::string name(int alphabet) {
    static const char* const names[] = {"A", "B", "C", "D", "", "E F", "\xF6", "G"};
    return names[pick(0, alphabet - 1)];
  }

  std::string list(int alphabet, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
      if (i > 0) {
        text += ',';
      }
      text += name(alphabet);
    }
    // A lone empty name must be written as "," to be read as one.
    return text.empty() && count > 0 ? "," : text;
  }

  std::mt19937_64 random_;
};

inline std::string bytesOf(const std::vector<std::string>& components,
                           const std::vector<std::string>& dependencies) {
  std::string bytes;
  for (const auto& line : components) {
    bytes += line + "\n";
  }
  bytes += "\n";
  for (const auto& line : dependencies) {
    bytes += line + "\n";
  }
  return bytes;
}

// Chains a<j> -> b<j> for j < n, each in a component "a<j>,b<j>" of its own,
// appended in order of j.
inline void appendChains(int n, std::vector<std::string>& components,
                         std::vector<std::string>& dependencies) {
  for (int j = 0; j < n; ++j) {
    const std::string a = "a" + std::to_string(j);
    const std::string b = "b" + std::to_string(j);
    components.push_back(std::string(a).append(",").append(b));
    dependencies.push_back(std::string(a).append("->").append(b));
  }
}

// Block 1 lines must not be empty, which would end the block early.
inline bool usable(const inputMaker::input& in) {
  return std::none_of(in.components.begin(), in.components.end(),
                      [](const std::string& line) { return line.empty(); });
}

// Wide inputs: a hundred names, so that sets span several machine words, and
// long overlapping components. Most dependencies lie within a component, so
// that both verdicts occur; the others may cross components.
inline inputMaker::input makeWide(std::mt19937_64& random) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto list = [](const std::vector<int>& names) {
    std::string text;
    for (const int n : names) {
      text += text.empty() ? "n" : ",n";
      text += std::to_string(n);
    }
    return text;
  };
  inputMaker::input in;
  std::vector<std::vector<int>> components(static_cast<std::size_t>(pick(2, 5)));
  for (auto& component : components) {
    const int start = pick(0, 70);
    for (int i = pick(10, 30); i > 0; --i) {
      component.push_back(pick(start, start + 30));
    }
    in.components.push_back(list(component));
  }
  const int crossingPercent = pick(0, 30);
  for (int d = pick(3, 20); d > 0; --d) {
    std::vector<int> pool =
        components[static_cast<std::size_t>(pick(0, static_cast<int>(components.size()) - 1))];
    if (pick(1, 100) <= crossingPercent) {
      pool.push_back(pick(0, 100));
      pool.push_back(pick(0, 100));
    }
    const auto draw = [&](int count) {
      std::vector<int> names;
      names.reserve(static_cast<std::size_t>(count));
      for (int i = 0; i < count; ++i) {
        names.push_back(pool[static_cast<std::size_t>(pick(0, static_cast<int>(pool.size()) - 1))]);
      }
      return names;
    };
    in.dependencies.push_back(list(draw(pick(0, 3))) + "->" + list(draw(pick(1, 2))));
  }
  return in;
}

// Many small components along a chain of names a0, a1, ...: runs of
// neighbours {a_i, a_i+1}, singletons, a few triples and repeated lines,
// listed along the chain, against it or shuffled, with names that no
// component holds. Dependencies follow the chain (a_i -> a_i+1), often along
// a whole run, and skip along it, some far; some join two names, point back
// or stand on an empty left-hand side, and a name outside the chain appears
// now and then. So what a left-hand side reaches runs through many steps and
// stages, up to the last, and the component order decides much of it.
class manyComponentsMaker {
public:
  explicit manyComponentsMaker(std::mt19937_64& random) : random_(random) {}

  inputMaker::input make() {
    names_ = pick(6, 14);
    layComponents();
    orderComponents();
    inputMaker::input in;
    for (const auto& component : components_) {
      in.components.push_back(list(component));
    }
    // Half the lists follow the chain link by link for a while.
    if (pick(0, 1) == 0) {
      const int from = lowest(anyComponent());
      for (int i = from; i < std::min(names_ - 1, from + pick(2, 6)); ++i) {
        in.dependencies.push_back(name(i) + "->" + name(i + 1));
      }
    }
    for (int d = pick(1, 3); d > 0; --d) {
      in.dependencies.push_back(dependency());
    }
    std::shuffle(in.dependencies.begin(), in.dependencies.end(), random_);
    return in;
  }

private:
  int pick(int low, int high) { return std::uniform_int_distribution<int>(low, high)(random_); }

  static std::string name(int i) { return i < 0 ? std::string("out") : "a" + std::to_string(i); }

  static std::string list(const std::vector<int>& ids) {
    std::string text;
    for (const int id : ids) {
      text += (text.empty() ? "" : ",") + name(id);
    }
    return text;
  }

  static int lowest(const std::vector<int>& ids) {
    return *std::min_element(ids.begin(), ids.end());
  }

  const std::vector<int>& anyComponent() {
    return components_[static_cast<std::size_t>(pick(0, static_cast<int>(components_.size()) - 1))];
  }

  // One of the last three components.
  const std::vector<int>& late() {
    const auto size = static_cast<int>(components_.size());
    return components_[static_cast<std::size_t>(pick(size - 3, size - 1))];
  }

  // The last name of the chain is left to the dependencies alone.
  void layComponents() {
    int first = pick(0, names_ - 3);
    for (int c = pick(5, 12); c > 0; --c) {
      const int kind = pick(0, 9);
      first = pick(0, 2) != 0 && first < names_ - 3 ? first + 1 : pick(0, names_ - 3);
      if (kind <= 5) {
        components_.push_back({first, first + 1});
        if (pick(0, 1) == 0) {
          std::swap(components_.back()[0], components_.back()[1]);
        }
      } else if (kind <= 7) {
        components_.push_back({first});
      } else if (kind == 8 || components_.empty()) {
        components_.push_back({first, first + 1, pick(0, names_ - 2)});
      } else {
        components_.push_back(anyComponent());
      }
    }
  }

  void orderComponents() {
    switch (pick(0, 2)) {
    case 0:
      std::stable_sort(components_.begin(), components_.end(),
                       [](const auto& a, const auto& b) { return lowest(a) < lowest(b); });
      break;
    case 1:
      std::stable_sort(components_.begin(), components_.end(),
                       [](const auto& a, const auto& b) { return lowest(a) > lowest(b); });
      break;
    default:
      std::shuffle(components_.begin(), components_.end(), random_);
    }
  }

  // Most left-hand sides start at the lowest name of a component, so that
  // many steps along the chain stay within one component and both verdicts
  // are common; often of one of the last components, so that the search
  // starts late and runs into the last stage.
  std::string dependency() {
    const int start = pick(0, 3);
    const int from = start == 0   ? pick(0, names_ - 2)
                     : start == 1 ? lowest(late())
                                  : lowest(anyComponent());
    const int kind = pick(0, 19);
    std::vector<int> left{from};
    std::vector<int> right;
    if (kind <= 9) {
      right = {from + 1};
    } else if (kind <= 12) {
      right = {std::min(names_ - 1, from + pick(2, names_))};
    } else if (kind <= 14) {
      left.push_back(pick(0, names_ - 1));
      right = {pick(0, names_ - 1)};
    } else if (kind == 15) {
      right = {pick(0, from)};
    } else if (kind <= 17) {
      left.clear();
      right = {pick(0, names_ - 1)};
    } else {
      (pick(0, 1) == 0 ? left : right).push_back(-1);
      right.push_back(from + 1);
    }
    return list(left) + "->" + list(right);
  }

  std::mt19937_64& random_;
  int names_ = 0;
  std::vector<std::vector<int>> components_;
};

inline inputMaker::input makeManyComponents(std::mt19937_64& random) {
  return manyComponentsMaker(random).make();
}

// Lists past the size at which the index ranks the names at once: a main
// chain m0 -> m1 -> ... of 100 to 200 names, with skips and a few links back,
// among 1500 short chains of three names that nothing else touches, all in
// shuffled order; and a few components, each of some names of the main chain
// and a few others, one of them anywhere on the chain. A closure along the
// main chain runs long enough for the names to be ranked while it runs.
inline inputMaker::input makeLarge(std::mt19937_64& random) {
  const auto pick = [&](int low, int high) {
    return std::uniform_int_distribution<int>(low, high)(random);
  };
  const auto chain = [](int i) { return "m" + std::to_string(i); };
  const auto other = [](int k, int i) { return "t" + std::to_string(k) + "_" + std::to_string(i); };
  constexpr int others = 1500;
  const int length = pick(100, 200);
  inputMaker::input in;
  for (int i = 0; i + 1 < length; ++i) {
    in.dependencies.push_back(chain(i) + "->" + chain(i + 1));
    if (pick(0, 9) == 0) {
      in.dependencies.push_back(chain(i) + "->" + chain(std::min(length - 1, i + pick(2, 9))));
    }
    if (pick(0, 29) == 0) {
      in.dependencies.push_back(chain(i) + "," + chain(pick(0, i)) + "->" + chain(pick(0, i)));
    }
  }
  for (int k = 0; k < others; ++k) {
    in.dependencies.push_back(other(k, 0) + "->" + other(k, 1));
    in.dependencies.push_back(other(k, 0) + "," + other(k, 1) + "->" + other(k, 2));
  }
  std::shuffle(in.dependencies.begin(), in.dependencies.end(), random);
  for (int c = pick(2, 5); c > 0; --c) {
    std::string line = other(pick(0, others - 1), pick(0, 2));
    const int from = pick(0, length - 1);
    for (int i = pick(1, 6); i > 0; --i) {
      line += "," + chain(std::min(length - 1, from + pick(0, 40)));
    }
    in.components.push_back(line + "," + chain(pick(0, length - 1)));
  }
  return in;
}
