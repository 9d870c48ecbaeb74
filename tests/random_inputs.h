// Seeded random inputs for the tests that compare the program's check with
// the reference model: small ones with awkward names, and wide ones whose sets
// span several machine words.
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
