#include "column_names.h"

#include <unordered_set>

namespace {

bool isControl(char c) { return (c >= '\0' && c < ' ') || c == '\x7F'; }
bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string cleaned(const std::string& name, std::size_t column, bool dashes) {
  if (name.empty()) {
    // Built by appending: "c" + to_string() draws a false -Wrestrict from
    // g++ 12 at -O3.
    std::string named = "c";
    named += std::to_string(column + 1);
    return named;
  }
  std::string clean = name;
  for (char& c : clean) {
    if (c == ',' || (c == '-' && !dashes) || (isControl(c) && c != '\t')) {
      c = '_';
    }
  }
  for (std::size_t at = 0; at < clean.size() && isBlank(clean[at]); ++at) {
    clean[at] = '_';
  }
  for (std::size_t at = clean.size(); at > 0 && isBlank(clean[at - 1]); --at) {
    clean[at - 1] = '_';
  }
  return clean;
}

} // namespace

writableNames writableNamesOf(const std::vector<std::string>& columns, bool dashes) {
  writableNames written;
  std::vector<std::string> clean;
  clean.reserve(columns.size());
  // The names that stay as they are, each for its first column: a renamed
  // column never takes one of them.
  std::unordered_set<std::string> kept;
  std::vector<bool> keeps(columns.size(), false);
  for (std::size_t c = 0; c < columns.size(); ++c) {
    clean.push_back(cleaned(columns[c], c, dashes));
    keeps[c] = clean[c] == columns[c] && kept.insert(clean[c]).second;
  }
  std::unordered_set<std::string> taken = kept;
  for (std::size_t c = 0; c < columns.size(); ++c) {
    if (keeps[c]) {
      written.names.push_back(columns[c]);
      continue;
    }
    std::string name = clean[c];
    for (std::size_t n = 2; taken.contains(name); ++n) {
      name = clean[c] + "_" + std::to_string(n);
    }
    taken.insert(name);
    written.renamed.push_back({c, columns[c], name});
    written.names.push_back(std::move(name));
  }
  return written;
}
