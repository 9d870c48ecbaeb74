#include "attrs.h"

#include "failure.h"
#include "lines.h"

#include <cerrno>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

attrs::attrs(std::istream& in) {
  if (!in) {
    throw failure::ofUnopenedInput(errno);
  }
  // A first line that begins with a lone CR is a component line; after a
  // component line, a line that begins with a CR ends the block.
  const auto first = peekLine(in);
  if (first == lineStart::other || first == lineStart::cr) {
    std::string line;
    readLine(in, line);
    if (first == lineStart::cr && line.empty()) {
      return; // a CR LF empty line: it was the separator line itself
    }
    // A line's names are looked up together (nameTable::internAll): the
    // components of a schema of thousands of tables hold more names than the
    // caches do, and a lookup of a new name is a miss too.
    std::vector<std::string_view> cut;
    std::vector<nameId> ids;
    do {
      cut.clear();
      splitNames(line, '\0', [&](std::string_view name) { cut.push_back(name); });
      ids.resize(cut.size());
      names.internAll<slack::none>(cut, ids.data());
      attrLists.append(ids);
    } while (peekLine(in) == lineStart::other && readLine(in, line));
  }
  std::string separator;
  readLine(in, separator);
}

int attrs::numberOfAttrs() const { return static_cast<int>(attrLists.size()); }

attrSet attrs::current(int i) const {
  // A negative index turns into a huge unsigned one, which is rejected too.
  if (static_cast<std::size_t>(i) >= attrLists.size()) {
    throw std::out_of_range("attrs::current: no component " + std::to_string(i));
  }
  return attrLists.names(static_cast<std::size_t>(i), names);
}
