// manpage_messages SEEN PROGRAM=PAGE...
//
// Holds each program's manual page to the messages and exit statuses that the
// end-to-end tests saw it give, both ways: a message or a status seen but not
// listed on the page fails, and so does one listed but seen by no test. So a
// message cannot change, or a new one come in, without its page.
//
// SEEN is the folder where the end-to-end tests record what they saw, one file
// per test (program_runner.h), a line each:
//   seen|expected <TAB> status|message|unended <TAB> PROGRAM <TAB> TEXT
// "expected" is written by a test that a build skips, for what it checks
// elsewhere; "unended" is the last part of a standard error that did not end
// in a line end.
//
// On a page, the tags of the EXIT STATUS section are the statuses, and each tag
// of the DIAGNOSTICS section (the line after a .TP or .TQ) is one message. Its
// bold and roman text is literal, and each italic word a variable part: the
// word "reason" stands for the system's text for an error (strerror), the
// words of `numberWords` for a decimal number, and any other word for any text
// (a file name, an option). A list under a message (its tags between .RS and
// .RE) gives every text that the message's last variable part takes.
//
// A page may have a WARNINGS section, whose tags are the kinds of warning the
// program gives; a warning message ends in its kind in brackets:
//   PROGRAM: FILE: line N: warning: TEXT [KIND]
// Each kind seen must be listed there, and each listed kind seen; a page
// without the section lists none.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::set<std::string, std::less<>> numberWords = {"n", "m", "first", "last"};

// A stretch of a message: literal text, or a variable part named by its word.
struct piece {
  bool variable = false;
  std::string text;
};

struct form {
  std::vector<piece> pieces;
  std::string origin; // the page and line it comes from
  bool seen = false;

  // How much of a message the form pins down: with two forms to choose from,
  // a message belongs to the one that says more of it.
  std::size_t literalLength() const {
    std::size_t length = 0;
    for (const auto& p : pieces) {
      length += p.variable ? 0 : p.text.size();
    }
    return length;
  }

  std::string shown() const {
    std::string text;
    for (const auto& p : pieces) {
      text += p.variable ? "<" + p.text + ">" : p.text;
    }
    return text;
  }
};

// --- reading a page ---

// Appends text to the pieces, joined to the last piece where it is of the
// same kind.
void append(std::vector<piece>& pieces, bool variable, std::string_view text) {
  if (text.empty()) {
    return;
  }
  if (pieces.empty() || pieces.back().variable != variable) {
    pieces.push_back({variable, std::string()});
  }
  pieces.back().text += text;
}

// The pieces of one macro argument set in a font, italic or not; escapes are
// resolved, and \fI ... \fP switch to italic and back within it.
void appendArgument(std::vector<piece>& pieces, std::string_view arg, bool italic,
                    const std::string& where) {
  static const std::map<std::string, std::string, std::less<>> named = {
      {"dq", "\""}, {"aq", "'"}, {"ga", "`"}, {"rs", "\\"}, {"ti", "~"}, {"ha", "^"}};
  bool inItalic = italic;
  bool wasItalic = italic; // the font \fP returns to
  for (std::size_t i = 0; i < arg.size(); ++i) {
    if (arg[i] != '\\') {
      append(pieces, inItalic, arg.substr(i, 1));
      continue;
    }
    if (++i == arg.size()) {
      throw std::runtime_error(where + ": a tag ends in a backslash");
    }
    const char c = arg[i];
    if (c == '-' || c == ' ') {
      append(pieces, inItalic, std::string(1, c));
    } else if (c == 'e') {
      append(pieces, inItalic, "\\");
    } else if (c == '&' || c == ',' || c == '/') {
      // zero-width characters and italic corrections
    } else if (c == '(' && i + 2 < arg.size() && named.contains(arg.substr(i + 1, 2))) {
      append(pieces, inItalic, named.find(arg.substr(i + 1, 2))->second);
      i += 2;
    } else if (c == 'f' && i + 1 < arg.size() && std::strchr("IBRP", arg[i + 1]) != nullptr) {
      const bool next = arg[i + 1] == 'P' ? wasItalic : arg[i + 1] == 'I';
      wasItalic = inItalic;
      inItalic = next;
      ++i;
    } else {
      throw std::runtime_error(where + ": a tag holds an escape this check does not know: \\" +
                               std::string(arg.substr(i, 3)));
    }
  }
}

// The argument of a macro line that starts at `i`, which is left after it:
// up to the next blank, or quoted, where "" stands for one quote.
std::string argumentAt(std::string_view line, std::size_t& i) {
  std::string arg;
  if (line[i] != '"') {
    for (; i < line.size() && line[i] != ' '; ++i) {
      arg += line[i];
      if (line[i] == '\\' && i + 1 < line.size()) {
        arg += line[++i]; // an escaped blank does not end the argument
      }
    }
    return arg;
  }
  for (++i; i < line.size(); ++i) {
    const bool doubled = line[i] == '"' && i + 1 < line.size() && line[i + 1] == '"';
    if (line[i] == '"' && !doubled) {
      ++i;
      break;
    }
    arg += line[i];
    i += doubled ? 1 : 0;
  }
  return arg;
}

std::vector<std::string> argumentsOf(std::string_view line) {
  std::vector<std::string> args;
  for (std::size_t i = 0; i < line.size();) {
    if (line[i] == ' ') {
      ++i;
    } else {
      args.push_back(argumentAt(line, i));
    }
  }
  return args;
}

// The pieces of a tag line: text, or a font macro with its arguments.
std::vector<piece> piecesOf(const std::string& line, const std::string& where) {
  std::vector<piece> pieces;
  if (!line.starts_with('.')) {
    appendArgument(pieces, line, false, where);
    return pieces;
  }
  const auto blank = line.find(' ');
  const std::string macro = line.substr(1, blank == std::string::npos ? blank : blank - 1);
  const auto args = argumentsOf(blank == std::string::npos ? "" : line.substr(blank));
  if (macro == "B" || macro == "I") {
    for (std::size_t i = 0; i < args.size(); ++i) {
      appendArgument(pieces, (i > 0 ? " " : "") + args[i], macro == "I", where);
    }
    return pieces;
  }
  static const std::set<std::string, std::less<>> alternating = {"BI", "IB", "BR",
                                                                 "RB", "IR", "RI"};
  if (!alternating.contains(macro)) {
    throw std::runtime_error(where + ": a tag with the macro ." + macro +
                             ", which this check does not read");
  }
  for (std::size_t i = 0; i < args.size(); ++i) {
    appendArgument(pieces, args[i], macro[i % 2] == 'I', where);
  }
  return pieces;
}

struct tag {
  std::vector<piece> pieces;
  std::string where;
  int depth; // 0 for a tag of the section, 1 within a list under one
};

// The tags of a section of the page, with how deep in .RS they stand. A page
// without the section is an error where it is `required`, and has no tags
// otherwise.
std::vector<tag> tagsOf(const fs::path& page, std::string_view section, bool required = true) {
  std::ifstream in(page);
  if (!in) {
    throw std::runtime_error(page.string() + ": cannot be read");
  }
  std::vector<tag> tags;
  bool inSection = false;
  bool found = false;
  bool tagNext = false;
  int depth = 0;
  std::string line;
  for (int number = 1; std::getline(in, line); ++number) {
    if (line.starts_with(".\\\"")) {
      continue;
    }
    if (line.starts_with(".SH")) {
      std::string name = line.substr(std::min<std::size_t>(line.size(), 4));
      name.erase(std::remove(name.begin(), name.end(), '"'), name.end());
      inSection = name == section;
      found = found || inSection;
      continue;
    }
    if (!inSection) {
      continue;
    }
    const std::string where = page.string() + ":" + std::to_string(number);
    if (tagNext) {
      tags.push_back({piecesOf(line, where), where, depth});
      if (tags.back().pieces.empty()) {
        throw std::runtime_error(where + ": an empty tag");
      }
      tagNext = false;
    } else if (line == ".TP" || line.starts_with(".TP ") || line == ".TQ") {
      tagNext = true;
    } else if (line.starts_with(".RS")) {
      ++depth;
    } else if (line.starts_with(".RE")) {
      depth = std::max(0, depth - 1);
    }
  }
  if (!found && required) {
    throw std::runtime_error(page.string() + ": no section " + std::string(section));
  }
  return tags;
}

// The message with its last variable part replaced by `value`.
std::vector<piece> withLastVariable(const tag& message, const std::vector<piece>& value) {
  const auto last = std::find_if(message.pieces.rbegin(), message.pieces.rend(),
                                 [](const piece& p) { return p.variable; });
  if (last == message.pieces.rend()) {
    throw std::runtime_error(message.where + ": a list under a message without a variable part");
  }
  const auto at = std::next(last).base();
  std::vector<piece> pieces;
  for (auto p = message.pieces.begin(); p != message.pieces.end(); ++p) {
    for (const auto& q : p == at ? value : std::vector<piece>{*p}) {
      append(pieces, q.variable, q.text);
    }
  }
  return pieces;
}

// The messages of a page: each tag of DIAGNOSTICS, and where a list stands
// under it, one message per tag of the list, put in for its last variable part.
std::vector<form> messagesOf(const fs::path& page) {
  std::vector<form> forms;
  std::vector<tag> outer;
  std::vector<std::vector<tag>> lists;
  for (auto& t : tagsOf(page, "DIAGNOSTICS")) {
    if (t.depth == 0) {
      outer.push_back(std::move(t));
      lists.emplace_back();
    } else if (outer.empty() || t.depth > 1) {
      throw std::runtime_error(t.where + ": a list tag that belongs to no message");
    } else {
      lists.back().push_back(std::move(t));
    }
  }
  for (std::size_t i = 0; i < outer.size(); ++i) {
    const auto& message = outer[i];
    if (lists[i].empty()) {
      forms.push_back({message.pieces, message.where});
      continue;
    }
    for (const auto& value : lists[i]) {
      forms.push_back({withLastVariable(message, value.pieces), value.where});
    }
  }
  if (forms.empty()) {
    throw std::runtime_error(page.string() + ": DIAGNOSTICS lists no message");
  }
  return forms;
}

struct status {
  int value;
  std::string where;
  bool seen = false;
};

std::vector<status> statusesOf(const fs::path& page) {
  std::vector<status> statuses;
  for (const auto& t : tagsOf(page, "EXIT STATUS")) {
    if (t.depth > 0) {
      continue;
    }
    const std::string text = t.pieces.size() == 1 && !t.pieces[0].variable ? t.pieces[0].text : "";
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos) {
      throw std::runtime_error(t.where + ": an EXIT STATUS tag that is no number");
    }
    statuses.push_back({std::stoi(text), t.where});
  }
  if (statuses.empty()) {
    throw std::runtime_error(page.string() + ": EXIT STATUS lists no status");
  }
  return statuses;
}

struct warningKind {
  std::string name;
  std::string where;
  bool seen = false;
};

// The kinds of warning that a page lists: the tags of its WARNINGS section.
std::vector<warningKind> kindsOf(const fs::path& page) {
  std::vector<warningKind> kinds;
  for (const auto& t : tagsOf(page, "WARNINGS", false)) {
    if (t.pieces.size() != 1 || t.pieces[0].variable || t.depth > 0) {
      throw std::runtime_error(t.where + ": a WARNINGS tag that is no kind's name");
    }
    kinds.push_back({t.pieces[0].text, t.where});
  }
  return kinds;
}

// The kind of a warning message, from the brackets at its end; empty for
// another message.
std::string kindOfWarning(std::string_view text) {
  const auto open = text.rfind(" [");
  if (text.find(": warning: ") == std::string_view::npos || !text.ends_with(']') ||
      open == std::string_view::npos) {
    return {};
  }
  return std::string(text.substr(open + 2, text.size() - open - 3));
}

// --- matching a message ---

// The system's texts for the errors it knows.
const std::vector<std::string>& systemReasons() {
  static const std::vector<std::string> reasons = [] {
    std::vector<std::string> texts;
    for (int error = 1; error < 256; ++error) {
      std::string text = std::strerror(error);
      if (!text.starts_with("Unknown error")) {
        texts.push_back(std::move(text));
      }
    }
    return texts;
  }();
  return reasons;
}

bool matches(const std::vector<piece>& pieces, std::size_t i, std::string_view text) {
  if (i == pieces.size()) {
    return text.empty();
  }
  const auto& p = pieces[i];
  if (!p.variable) {
    return text.starts_with(p.text) && matches(pieces, i + 1, text.substr(p.text.size()));
  }
  if (p.text == "reason") {
    return std::any_of(systemReasons().begin(), systemReasons().end(), [&](const auto& reason) {
      return text.starts_with(reason) && matches(pieces, i + 1, text.substr(reason.size()));
    });
  }
  const bool number = numberWords.contains(p.text);
  for (std::size_t length = number ? 1 : 0; length <= text.size(); ++length) {
    if (number && (text[length - 1] < '0' || text[length - 1] > '9')) {
      return false;
    }
    if (matches(pieces, i + 1, text.substr(length))) {
      return true;
    }
  }
  return false;
}

// --- the record of what the tests saw ---

struct record {
  std::string test; // the record file's name: the test that wrote it
  bool skipped;     // expected by a test skipped in this build, not seen
  std::string kind;
  std::string program;
  std::string text;

  std::string by() const { return (skipped ? "expected by " : "seen by ") + test; }
};

std::vector<record> recordsIn(const fs::path& folder) {
  std::vector<fs::path> files;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::directory_iterator(folder)) {
      files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  std::vector<record> records;
  for (const auto& file : files) {
    std::ifstream in(file, std::ios::binary);
    std::string line;
    for (int number = 1; std::getline(in, line); ++number) {
      std::vector<std::string> fields;
      std::size_t from = 0;
      for (int i = 0; i < 3; ++i) {
        const auto tab = line.find('\t', from);
        if (tab == std::string::npos) {
          break;
        }
        fields.push_back(line.substr(from, tab - from));
        from = tab + 1;
      }
      if (fields.size() != 3 || (fields[0] != "seen" && fields[0] != "expected")) {
        throw std::runtime_error(file.string() + ":" + std::to_string(number) +
                                 ": not a record line");
      }
      records.push_back({file.filename().string(), fields[0] == "expected", fields[1], fields[2],
                         line.substr(from)});
    }
  }
  return records;
}

struct page {
  std::string program;
  fs::path file;
  std::vector<form> messages;
  std::vector<status> statuses;
  std::vector<warningKind> kinds;

  warningKind* kindListed(const std::string& name) {
    const auto k = std::find_if(kinds.begin(), kinds.end(), [&](const warningKind& candidate) {
      return candidate.name == name;
    });
    return k == kinds.end() ? nullptr : &*k;
  }

  status* statusListed(const std::string& text) {
    const auto s = std::find_if(statuses.begin(), statuses.end(), [&](const status& candidate) {
      return std::to_string(candidate.value) == text;
    });
    return s == statuses.end() ? nullptr : &*s;
  }

  // The message form that `text` is, the most specific where several match.
  form* messageListed(const std::string& text) {
    form* best = nullptr;
    for (auto& f : messages) {
      if (matches(f.pieces, 0, text) &&
          (best == nullptr || f.literalLength() > best->literalLength())) {
        best = &f;
      }
    }
    return best;
  }
};

// Tells each problem on the standard error, and counts them.
struct problems {
  int count = 0;
  void operator()(const std::string& text) {
    std::cerr << "doc.messages: " << text << "\n";
    ++count;
  }
};

// Checks that what a record holds is on the page, and marks it seen there.
void checkRecord(const record& r, page& p, problems& problem) {
  const std::string pageName = p.file.filename().string();
  if (r.kind == "status") {
    if (auto* s = p.statusListed(r.text)) {
      s->seen = true;
    } else {
      problem(r.program + " exit status " + r.text + " (" + r.by() + ") is not in " + pageName +
              ", EXIT STATUS");
    }
  } else if (r.kind == "message") {
    if (auto* f = p.messageListed(r.text)) {
      f->seen = true;
    } else {
      problem(r.program + " message (" + r.by() + ") is not in " + pageName +
              ", DIAGNOSTICS:\n    " + r.text);
    }
    const std::string kind = kindOfWarning(r.text);
    if (kind.empty()) {
      return;
    }
    if (auto* k = p.kindListed(kind)) {
      k->seen = true;
    } else {
      problem(r.program + " warning of kind " + kind + " (" + r.by() + ") is not in " + pageName +
              ", WARNINGS");
    }
  } else if (r.kind == "unended") {
    problem(r.program + " wrote a message without a line end (" + r.by() + "):\n    " + r.text);
  } else {
    problem("a record of an unknown kind '" + r.kind + "' (" + r.by() + ")");
  }
}

// Checks the records against the pages, and the pages against the records.
int compare(const std::vector<record>& records, std::vector<page>& pages) {
  problems problem;
  for (const auto& r : records) {
    const auto p = std::find_if(pages.begin(), pages.end(), [&](const page& candidate) {
      return candidate.program == r.program;
    });
    if (p == pages.end()) {
      problem(r.program + " has no manual page to check against (" + r.by() + ")");
    } else {
      checkRecord(r, *p, problem);
    }
  }
  for (const auto& p : pages) {
    for (const auto& f : p.messages) {
      if (!f.seen) {
        problem(f.origin + ": a message that no end-to-end test saw " + p.program + " give:\n    " +
                f.shown());
      }
    }
    for (const auto& k : p.kinds) {
      if (!k.seen) {
        problem(k.where + ": a kind of warning, " + k.name + ", that no end-to-end test saw " +
                p.program + " give");
      }
    }
    for (const auto& s : p.statuses) {
      if (!s.seen) {
        problem(s.where + ": exit status " + std::to_string(s.value) +
                ", which no end-to-end test saw " + p.program + " give");
      }
    }
  }
  return problem.count;
}

} // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::cerr << "usage: manpage_messages SEEN PROGRAM=PAGE...\n";
    return 2;
  }
  try {
    std::vector<page> pages;
    for (int i = 2; i < argc; ++i) {
      const std::string arg = argv[i];
      const auto equals = arg.find('=');
      if (equals == std::string::npos) {
        throw std::runtime_error("not PROGRAM=PAGE: " + arg);
      }
      const fs::path file = arg.substr(equals + 1);
      pages.push_back(
          {arg.substr(0, equals), file, messagesOf(file), statusesOf(file), kindsOf(file)});
    }
    const auto records = recordsIn(argv[1]);
    if (records.empty()) {
      throw std::runtime_error(std::string(argv[1]) +
                               " holds no record: the end-to-end tests did not run before this");
    }
    const int problems = compare(records, pages);
    if (problems > 0) {
      std::cerr << "doc.messages: " << problems
                << " problems; a changed or new message belongs in its manual page, "
                   "DIAGNOSTICS, and each message listed there in an end-to-end test\n";
      return 1;
    }
    for (const auto& p : pages) {
      std::cout << p.program << ": " << p.messages.size() << " messages, " << p.kinds.size()
                << " kinds of warning and " << p.statuses.size() << " exit statuses, as "
                << p.file.filename().string() << " lists them, all seen and none other\n";
    }
    std::cout << records.size() << " records\n";
    return 0;
  } catch (const std::exception& e) {
    std::cerr << "doc.messages: " << e.what() << "\n";
    return 2;
  }
}
