#include "lint.h"

#include "lines.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace {

constexpr std::array allKinds = {
    lintKind::notText,          lintKind::loneCr,           lintKind::emptyInput,
    lintKind::noComponents,     lintKind::noDependencies,   lintKind::twoEmptyLines,
    lintKind::arrowInComponent, lintKind::blankEdge,        lintKind::blankName,
    lintKind::emptyName,        lintKind::dashWithoutArrow, lintKind::multivalued,
    lintKind::emptyRightSide,   lintKind::nearName,         lintKind::ignoredLines,
};

constexpr std::size_t npos = std::string_view::npos;

// Collects what the checks find: each check finds its warnings in line
// order, so the first `keep` of each kind hold the first `keep` of all.
// A message is only made for a warning that is kept.
class collector {
public:
  explicit collector(std::size_t keep) : keep_(keep) {}

  template <class Message> void add(lintKind kind, long line, Message&& message) {
    ++count_;
    std::size_t& kept = kept_.at(static_cast<std::size_t>(kind));
    if (kept < keep_) {
      ++kept;
      found_.push_back({kind, line, message()});
    }
  }

  // Takes in what `other` found.
  void take(collector&& other) {
    for (auto& w : other.found_) {
      std::size_t& kept = kept_.at(static_cast<std::size_t>(w.kind));
      if (kept < keep_) {
        ++kept;
        found_.push_back(std::move(w));
      }
    }
    count_ += other.count_;
  }

  lintFindings finish() && {
    std::stable_sort(found_.begin(), found_.end(), [](const lintWarning& a, const lintWarning& b) {
      return a.line != b.line ? a.line < b.line : a.kind < b.kind;
    });
    if (found_.size() > keep_) {
      found_.resize(keep_);
    }
    return {std::move(found_), count_};
  }

private:
  std::size_t keep_;
  std::array<std::size_t, allKinds.size()> kept_{};
  std::vector<lintWarning> found_;
  std::size_t count_ = 0;
};

bool isBlank(char c) { return c == ' ' || c == '\t'; }

void appendHex(std::string& out, unsigned char byte) {
  constexpr std::string_view digits = "0123456789ABCDEF";
  out.append("\\x").push_back(digits[byte >> 4]);
  out.push_back(digits[byte & 15U]);
}

// A name or text quoted for a message, so that where it begins and ends
// shows: control bytes as \xHH, and a quote or backslash after a backslash.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      appendHex(out, byte);
    } else {
      if (c == '"' || c == '\\') {
        out.push_back('\\');
      }
      out.push_back(c);
    }
  }
  out.push_back('"');
  return out;
}

std::string_view trimmed(std::string_view name) {
  while (!name.empty() && isBlank(name.front())) {
    name.remove_prefix(1);
  }
  while (!name.empty() && isBlank(name.back())) {
    name.remove_suffix(1);
  }
  return name;
}

// The names of a list as the readers cut it (comma splitting, without the
// NUL rule: an input that holds a NUL is told as no text and nothing else).
std::vector<std::string_view> namesOf(std::string_view list) {
  std::vector<std::string_view> names;
  std::size_t start = 0;
  while (start < list.size()) {
    const auto comma = list.find(',', start);
    names.push_back(list.substr(start, comma == npos ? npos : comma - start));
    start = comma == npos ? list.size() : comma + 1;
  }
  return names;
}

void appendTrimmedList(std::string& out, std::string_view list) {
  const auto names = namesOf(list);
  for (std::size_t i = 0; i < names.size(); ++i) {
    out.append(i > 0 ? "," : "").append(trimmed(names[i]));
  }
  if (!list.empty() && list.back() == ',') {
    out.push_back(',');
  }
}

// A line's names, and the line as it was probably meant: without blanks
// around the names. A dependency line's two lists are cut at its first "-".
struct lineNames {
  std::vector<std::string_view> names;
  std::string meant;
};

lineNames namesOfLine(std::string_view line, bool dependency) {
  lineNames result;
  if (!dependency) {
    result.names = namesOf(line);
    appendTrimmedList(result.meant, line);
    return result;
  }
  const auto dash = line.find('-');
  const std::string_view left = line.substr(0, dash);
  const std::string_view right = dash == npos ? std::string_view() : line.substr(dash + 2);
  result.names = namesOf(left);
  for (const auto name : namesOf(right)) {
    result.names.push_back(name);
  }
  appendTrimmedList(result.meant, left);
  result.meant.append("->");
  appendTrimmedList(result.meant, right);
  return result;
}

// --- the bytes ---

namespace swar {
constexpr std::uint64_t ones = 0x0101010101010101ULL;
constexpr std::uint64_t high = 0x8080808080808080ULL;
constexpr std::uint64_t low7 = 0x7F7F7F7F7F7F7F7FULL;
// Marks (bit 7) the bytes of x equal to c.
constexpr std::uint64_t equal(std::uint64_t x, char c) {
  return bytescan::zeroBytes(x ^ (ones * static_cast<unsigned char>(c)));
}
// Marks the bytes below 0x20, exactly: no carry crosses a byte.
constexpr std::uint64_t belowSpace(std::uint64_t x) {
  return ~(((x & low7) + ones * 0x60) | x) & high;
}
// Marks the bytes 0x7F (DEL), exactly.
constexpr std::uint64_t deletes(std::uint64_t x) { return ((x & low7) + ones) & ~x & high; }
std::size_t byteAt(std::uint64_t marks) {
  return static_cast<std::size_t>(std::countr_zero(marks)) >> 3;
}
} // namespace swar

long lineAt(std::string_view bytes, std::size_t position) {
  return 1 + static_cast<long>(
                 std::count(bytes.begin(), bytes.begin() + static_cast<long>(position), '\n'));
}

// Control bytes (below 0x20 but tab, LF and CR; and DEL), and CRs that no
// LF follows.
struct byteCensus {
  std::size_t control = 0;
  std::size_t firstControl = npos;
  std::size_t loneCr = 0;
  std::size_t firstLoneCr = npos;
};

// --- the dependency block ---

// Looks at the first "-" of each dependency line: the byte after it is
// skipped, so anything but ">" there, a second ">", or nothing after "->"
// is worth a word. Each "-" of the block is looked at; only those that are
// not followed by ">" and one more byte of the right-hand list need a look
// at their line.
class arrowCheck {
public:
  arrowCheck(const inputFile& input, collector& found)
      : input_(input), found_(found), block_(input.dependencyBlock()),
        line_(input.firstDependencyLine()) {}

  // Where the block begins in the input's bytes, and where it ends.
  std::size_t begin() const {
    return block_.empty() ? 0 : static_cast<std::size_t>(block_.data() - input_.bytes().data());
  }
  std::size_t end() const { return begin() + block_.size(); }

  // The "-" at `at` in the block.
  void dash(std::size_t at) {
    if (!plainArrow(at)) {
      look(at);
    }
  }

private:
  char byte(std::size_t at) const { return at < block_.size() ? block_[at] : '\n'; }

  bool plainArrow(std::size_t at) const {
    const char third = byte(at + 2);
    return byte(at + 1) == '>' && third != '>' && third != '\n' && third != '\r' && third != '\0';
  }

  void look(std::size_t at) {
    const auto lineStart = block_.rfind('\n', at);
    const std::size_t from = lineStart == npos ? 0 : lineStart + 1;
    if (block_.find('-', from) != at) {
      return; // a name byte of the right-hand list
    }
    line_ += static_cast<long>(std::count(block_.begin() + static_cast<long>(counted_),
                                          block_.begin() + static_cast<long>(from), '\n'));
    counted_ = from;
    const std::string_view text = input_.lineText(line_);
    const std::size_t dash = at - from;
    const std::string_view left = text.substr(0, dash);
    const std::string_view right = text.substr(dash + 2);
    if (text[dash + 1] != '>') {
      found_.add(lintKind::dashWithoutArrow, line_, [&] {
        std::string message = R"("-" is not followed by ">": the byte after it ()";
        message.append(quoted(text.substr(dash + 1, 1)))
            .append(") is skipped, so the line reads as ")
            .append(quoted(left))
            .append(" -> ")
            .append(quoted(right));
        return message;
      });
    } else if (!right.empty() && right[0] == '>') {
      found_.add(lintKind::multivalued, line_, [&] {
        std::string message = R"("->>" (a multivalued dependency) is read as "->" and a name )";
        message.append(quoted(namesOf(right).front()))
            .append(" that begins with \">\"; only functional dependencies can be written");
        return message;
      });
    } else if (right.empty() || right[0] == '\0') {
      found_.add(lintKind::emptyRightSide, line_, [] {
        return std::string("nothing follows \"->\", so this dependency says nothing: its "
                           "right-hand side is empty");
      });
    }
  }

  const inputFile& input_;
  collector& found_;
  std::string_view block_;
  long line_;               // the line where counted_ is
  std::size_t counted_ = 0; // the newlines before this have been counted
};

// One pass over all the bytes, a word at a time: the census of control
// bytes and lone CRs, and each "-" of the dependency block handed to
// `arrows`. Most words hold a LF or a "-" and nothing else of note.
class byteScan {
public:
  byteScan(std::string_view bytes, arrowCheck& arrows)
      : bytes_(bytes), arrows_(arrows), blockBegin_(arrows.begin()), blockEnd_(arrows.end()) {}

  byteCensus run() {
    const std::size_t whole = bytes_.size() / 8 * 8;
    for (std::size_t i = 0; i < whole; i += 8) {
      word(i, loadWord<slack::none>(bytes_.data() + i, 8), ~std::uint64_t{0});
    }
    if (whole < bytes_.size()) {
      const std::size_t n = bytes_.size() - whole;
      word(whole, loadWord<slack::none>(bytes_.data() + whole, n),
           (std::uint64_t{1} << (8 * n)) - 1);
    }
    return census_;
  }

private:
  void word(std::size_t i, std::uint64_t x, std::uint64_t within) {
    const std::uint64_t special =
        ((swar::belowSpace(x) & ~swar::equal(x, '\n')) | swar::deletes(x)) & within;
    std::uint64_t dashes = swar::equal(x, '-') & within;
    if (special != 0) {
      note(i, special);
    }
    for (; dashes != 0; dashes &= dashes - 1) {
      const std::size_t at = i + swar::byteAt(dashes);
      if (at >= blockBegin_ && at < blockEnd_) {
        arrows_.dash(at - blockBegin_);
      }
    }
  }

  // Bytes below 0x20 but LF, and DEL: a tab is a blank, a CR is a line end
  // where a LF follows it.
  void note(std::size_t i, std::uint64_t marks) {
    for (; marks != 0; marks &= marks - 1) {
      const std::size_t at = i + swar::byteAt(marks);
      const char c = bytes_[at];
      if (c == '\t') {
        continue;
      }
      if (c != '\r') {
        census_.firstControl = std::min(census_.firstControl, at);
        ++census_.control;
      } else if (at + 1 == bytes_.size() || bytes_[at + 1] != '\n') {
        census_.firstLoneCr = std::min(census_.firstLoneCr, at);
        ++census_.loneCr;
      }
    }
  }

  std::string_view bytes_;
  arrowCheck& arrows_;
  std::size_t blockBegin_;
  std::size_t blockEnd_;
  byteCensus census_;
};

// --- the names ---

enum nameFlag : std::uint8_t {
  flagBlankEdge = 1,
  flagBlankOnly = 2,
  flagEmpty = 4,
  flagArrow = 8,
};

std::uint8_t flagsOf(std::string_view name, bool component) {
  if (name.empty()) {
    return flagEmpty;
  }
  std::uint8_t flags = 0;
  if (isBlank(name.front()) || isBlank(name.back())) {
    flags |= trimmed(name).empty() ? flagBlankOnly : flagBlankEdge;
  }
  if (component && name.find("->") != npos) {
    flags |= flagArrow;
  }
  return flags;
}

// Warns for the names of one line whose flags are set: the first name of
// each kind, in the order of the line.
void warnLine(collector& found, long line, std::string_view text, bool dependency) {
  const lineNames read = namesOfLine(text, dependency);
  bool edge = false;
  bool blankOnly = false;
  bool empty = false;
  bool arrow = false;
  for (const auto name : read.names) {
    const std::uint8_t flags = flagsOf(name, !dependency);
    if ((flags & flagArrow) != 0 && !arrow) {
      arrow = true;
      found.add(lintKind::arrowInComponent, line, [&] {
        std::string message = "this component line holds \"->\", so ";
        message.append(quoted(name))
            .append(" is one attribute name; an empty line must come before the first dependency");
        return message;
      });
    }
    if ((flags & flagBlankEdge) != 0 && !edge) {
      edge = true;
      found.add(lintKind::blankEdge, line, [&] {
        std::string message = quoted(name);
        message.append(isBlank(name.front()) ? " begins" : " ends")
            .append(" with a blank, so it is a name of its own, not ")
            .append(quoted(trimmed(name)))
            .append("; write ")
            .append(read.meant);
        return message;
      });
    }
    if ((flags & flagBlankOnly) != 0 && !blankOnly) {
      blankOnly = true;
      found.add(lintKind::blankName, line, [&] {
        std::string message = "this line has a name of blanks only (";
        message.append(quoted(name))
            .append("), read as an attribute of its own; an empty line holds no blank");
        return message;
      });
    }
    if ((flags & flagEmpty) != 0 && !empty) {
      empty = true;
      found.add(lintKind::emptyName, line, [] {
        return std::string("this line has an empty name (from \",,\" or a \",\" that begins a "
                           "list), read as an attribute of its own; remove the extra \",\"");
      });
    }
  }
}

// The lines that hold a flagged name, each looked at by warnLine().
void warnNames(const inputFile& input, collector& found, const std::vector<std::uint8_t>& flags) {
  const auto flagged = [&](std::span<const nameId> ids) {
    return std::any_of(ids.begin(), ids.end(), [&](nameId id) { return flags[id] != 0; });
  };
  const attrs& schema = input.schema();
  for (int i = 0; i < schema.numberOfAttrs(); ++i) {
    if (flagged(schema.attrLists[static_cast<std::size_t>(i)])) {
      warnLine(found, i + 1L, input.lineText(i + 1L), false);
    }
  }
  const relat& deps = input.dependencies();
  for (std::size_t k = 0; k < deps.dependencyCount(); ++k) {
    if (flagged(deps.deps[0][k]) || flagged(deps.deps[1][k])) {
      warnLine(found, input.lineOf(k), input.lineText(input.lineOf(k)), true);
    }
  }
}

// A name with its blanks left out and its ASCII letters in lower case, as a
// hash, made without a copy.
std::uint64_t looseHash(std::string_view name) {
  std::uint64_t h = 0x9E3779B97F4A7C15ULL;
  for (const char c : name) {
    if (!isBlank(c)) {
      const char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
      h = (h ^ static_cast<unsigned char>(lower)) * 0x100000001B3ULL;
    }
  }
  return h;
}

std::string loose(std::string_view name) {
  std::string out;
  for (const char c : name) {
    if (!isBlank(c)) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    }
  }
  return out;
}

bool hasBlankEdge(std::string_view name) {
  return !name.empty() && (isBlank(name.front()) || isBlank(name.back()));
}

// For each name that only dependencies use and that equals a component's
// name but for blanks or letter case, that component's name (else
// nameTable::missing); and how many there are. Costs one hash per component
// name, and only when some name is used by dependencies alone.
std::pair<std::vector<nameId>, std::size_t> nearNamesOf(const inputFile& input) {
  const nameTable& names = input.dependencies().names;
  const std::size_t known = input.schema().names.size();
  std::vector<std::pair<std::uint64_t, nameId>> loneNames; // (hash, id)
  for (auto id = static_cast<nameId>(known); id < names.size(); ++id) {
    const std::string_view name = names.name(id);
    if (!hasBlankEdge(name) && !loose(name).empty()) {
      loneNames.emplace_back(looseHash(name), id);
    }
  }
  if (loneNames.empty()) {
    return {};
  }
  std::sort(loneNames.begin(), loneNames.end());
  std::vector<nameId> meant(names.size(), nameTable::missing);
  std::size_t matched = 0;
  for (nameId id = 0; id < known; ++id) {
    const std::string_view name = names.name(id);
    if (name.empty() || hasBlankEdge(name)) {
      continue; // told as a name with blanks on its own line
    }
    const auto [from, to] =
        std::equal_range(loneNames.begin(), loneNames.end(), std::pair{looseHash(name), nameId{0}},
                         [](const auto& a, const auto& b) { return a.first < b.first; });
    for (auto it = from; it != to; ++it) {
      if (meant[it->second] == nameTable::missing && loose(names.name(it->second)) == loose(name)) {
        meant[it->second] = id;
        ++matched;
      }
    }
  }
  return {std::move(meant), matched};
}

// The names of nearNamesOf(), told once each, on the first line that uses
// them.
void warnNearNames(const inputFile& input, collector& found) {
  // Not a structured binding: the message's lambda below captures `meant`.
  auto near = nearNamesOf(input);
  std::vector<nameId>& meant = near.first;
  std::size_t matched = near.second;
  const nameTable& names = input.dependencies().names;
  const relat& deps = input.dependencies();
  for (std::size_t k = 0; k < deps.dependencyCount() && matched > 0; ++k) {
    for (const auto& side : deps.deps) {
      for (const nameId id : side[k]) {
        if (meant[id] == nameTable::missing) {
          continue;
        }
        found.add(lintKind::nearName, input.lineOf(k), [&] {
          std::string message = quoted(names.name(id));
          message.append(" is used only by dependencies, and a component holds ")
              .append(quoted(names.name(meant[id])))
              .append(": names differ in blanks and letter case, so no component holds ")
              .append(quoted(names.name(id)));
          return message;
        });
        meant[id] = nameTable::missing;
        --matched;
      }
    }
  }
}

// --- the blocks ---

std::size_t afterLine(std::string_view bytes, std::size_t from) {
  const auto end = bytes.find('\n', from);
  return end == npos ? bytes.size() : end + 1;
}

// The first line at or after `from` that holds more than blanks and line
// ends, as (position, line), given that `from` begins line `line`.
std::pair<std::size_t, long> contentAfter(std::string_view bytes, std::size_t from, long line) {
  const auto at = bytes.find_first_not_of(" \t\r\n", from);
  if (at == npos) {
    return {npos, 0};
  }
  return {at, line + static_cast<long>(std::count(bytes.begin() + static_cast<long>(from),
                                                  bytes.begin() + static_cast<long>(at), '\n'))};
}

// Where the dependency block ends: the position and line of the empty line
// that ends it (or of the end of the input), and for an input without
// dependencies, whether a separator line came after the components.
struct blockEnd {
  std::size_t at = 0;
  long line = 0;
  bool separated = true;
};

blockEnd dependencyBlockEnd(const inputFile& input) {
  const std::string_view bytes = input.bytes();
  const std::size_t count = input.dependencies().dependencyCount();
  if (count > 0) {
    const std::string_view block = input.dependencyBlock();
    return {static_cast<std::size_t>(block.data() + block.size() - bytes.data()),
            input.lineOf(count - 1) + 1};
  }
  const int components = input.schema().numberOfAttrs();
  std::size_t at = 0;
  for (int i = 0; i < components; ++i) {
    at = afterLine(bytes, at);
  }
  const bool separated = at < bytes.size();
  return {afterLine(bytes, at), components + 2L, separated};
}

// The blocks as a whole: no component, no dependency, a doubled empty line,
// lines after the dependencies.
void warnBlocks(const inputFile& input, collector& found) {
  const std::string_view bytes = input.bytes();
  const int components = input.schema().numberOfAttrs();
  if (components == 0) {
    found.add(lintKind::noComponents, 1, [] {
      return std::string("the first line is empty, so the input holds no component; the "
                         "components come first, one per line, then an empty line");
    });
  }
  const blockEnd end = dependencyBlockEnd(input);
  const auto [content, line] = end.at < bytes.size()
                                   ? contentAfter(bytes, afterLine(bytes, end.at), end.line + 1)
                                   : std::pair{npos, 0L};
  const bool none = input.dependencies().dependencyCount() == 0;
  if (none && content != npos) {
    found.add(lintKind::twoEmptyLines, line, [&] {
      std::string message = "lines ";
      message.append(std::to_string(end.line - 1))
          .append(" and ")
          .append(std::to_string(end.line))
          .append(" are both empty, so the dependencies end before the first one, and this "
                  "line and those after it are not read; leave one empty line between the "
                  "components and the dependencies");
      return message;
    });
  } else if (content != npos) {
    found.add(lintKind::ignoredLines, line, [&] {
      std::string message = "the empty line on line ";
      message.append(std::to_string(end.line))
          .append(" ends the dependencies, so this line and those after it are not read");
      return message;
    });
  } else if (none) {
    // On the separator line, or on the last component line when none came.
    const long at = end.separated ? components + 1L : std::max(1, components);
    found.add(lintKind::noDependencies, at, [] {
      return std::string("the input holds no dependency, so there is nothing to check; the "
                         "dependencies follow the components after one empty line");
    });
  }
}

void warnNameFlags(const inputFile& input, collector& found) {
  const nameTable& names = input.dependencies().names;
  const std::size_t known = input.schema().names.size();
  std::vector<std::uint8_t> flags(names.size());
  bool any = false;
  for (nameId id = 0; id < names.size(); ++id) {
    flags[id] = flagsOf(names.name(id), id < known);
    any = any || flags[id] != 0;
  }
  if (any) {
    warnNames(input, found, flags);
  }
}

} // namespace

std::span<const lintKind> lintKinds() { return allKinds; }

std::string_view lintKindName(lintKind kind) {
  constexpr std::array<std::string_view, allKinds.size()> names = {
      "not-text",         "lone-cr",         "empty-input",        "no-components",
      "no-dependencies",  "two-empty-lines", "arrow-in-component", "blank-edge",
      "blank-name",       "empty-name",      "dash-without-arrow", "multivalued",
      "empty-right-side", "near-name",       "ignored-lines",
  };
  return names.at(static_cast<std::size_t>(kind));
}

lintFindings lint(const inputFile& input, std::size_t listed) {
  collector found(listed);
  const std::string_view bytes = input.bytes();
  if (bytes.find_first_not_of(" \t\r\n") == npos) {
    found.add(lintKind::emptyInput, 1, [] {
      return std::string("the input is empty: it holds no component and no dependency, so "
                         "there is nothing to check");
    });
    return std::move(found).finish();
  }
  collector arrows(listed);
  arrowCheck check(input, arrows);
  const byteCensus census = byteScan(bytes, check).run();
  if (census.control > 0) {
    found.add(lintKind::notText, lineAt(bytes, census.firstControl), [&] {
      std::string message = "the input holds control bytes (";
      message.append(std::to_string(census.control)).append("; the first, ");
      appendHex(message, static_cast<unsigned char>(bytes[census.firstControl]));
      message.append(", is on this line), so it is probably not a text file");
      return message;
    });
    return std::move(found).finish();
  }
  if (census.loneCr > 0) {
    found.add(lintKind::loneCr, lineAt(bytes, census.firstLoneCr), [] {
      return std::string("this line holds a CR that no LF follows; lines end in LF or CR LF, so "
                         "it is read as a byte of a name, or, first on a line after the "
                         "components, ends them and hides that line");
    });
  }
  warnBlocks(input, found);
  found.take(std::move(arrows));
  warnNameFlags(input, found);
  warnNearNames(input, found);
  return std::move(found).finish();
}
