// JSON documents read back by a real parser, for the tests of fdexplain's
// JSON: Python's json module, held strict by tests/json_probe.py. Checks on
// the documents are gathered first and then made all at once, in one run of
// the interpreter, so that a test over hundreds of inputs starts it once.
//
//   jsonProbe probe;
//   const jsonPlace document = probe.add(bytes);
//   document.at("files").hasSize(2);
//   document.at("files").at(0).at("names").equals(R"(["A", "B"])");
//   probe.run(); // every check that does not hold fails the test
//
// Values are compared as the parser reads them: an expected value is JSON
// text too, and both sides are compared in one canonical form (keys sorted,
// no blanks), so that key order and layout do not matter.
#pragma once

#include "scratch_folder.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstddef>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#ifndef JSON_PROBE_PYTHON
#error "JSON_PROBE_PYTHON must name the Python 3 interpreter (see tests/CMakeLists.txt)"
#endif

// The JSON text of a string that holds UTF8, for an expected value: only what
// JSON requires is escaped. Bytes that are not valid UTF-8 make the expected
// value unreadable, which fails the check that uses it.
inline std::string jsonString(std::string_view utf8) {
  std::string text = "\"";
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      text += '\\';
      text += c;
    } else if (byte < 0x20) {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(byte));
      text += escape;
    } else {
      text += c;
    }
  }
  return text + "\"";
}

// The JSON text of an array of the given JSON texts.
inline std::string jsonArray(const std::vector<std::string>& elements) {
  std::string text = "[";
  for (const auto& element : elements) {
    text += (text.size() > 1 ? "," : "") + element;
  }
  return text + "]";
}

class jsonProbe;

// A place in a document of a jsonProbe, named by the path that leads to it,
// on which checks are gathered. A note, when given, is shown with each of
// their failures.
class jsonPlace {
public:
  jsonPlace at(std::string_view key) const {
    return {probe_, document_, path_.empty() ? std::string(key) : path_ + "/" + std::string(key),
            note_};
  }
  jsonPlace at(std::size_t index) const { return at(std::to_string(index)); }
  jsonPlace noting(std::string note) const { return {probe_, document_, path_, std::move(note)}; }

  // The value here is the one that the JSON text EXPECTED holds.
  void equals(const std::string& expected) const;
  // Nothing is here (a member that the object does not hold).
  void missing() const;
  // An array or object with COUNT members is here.
  void hasSize(std::size_t count) const;

private:
  friend class jsonProbe;
  jsonPlace(jsonProbe* probe, std::size_t document, std::string path, std::string note)
      : probe_(probe), document_(document), path_(std::move(path)), note_(std::move(note)) {}

  jsonProbe* probe_;
  std::size_t document_;
  std::string path_;
  std::string note_;
};

class jsonProbe {
public:
  jsonProbe() = default;
  jsonProbe(const jsonProbe&) = delete;
  jsonProbe& operator=(const jsonProbe&) = delete;
  // Checks not yet made are made now, so that none is dropped unseen.
  ~jsonProbe() { run(); }

  // A document to check; that the parser reads it is a check too, whose
  // failure shows the note.
  jsonPlace add(std::string_view bytes, std::string note = "") {
    tested_.push_back({documents_, std::string(bytes), note});
    return {this, addDocument(bytes), "", std::move(note)};
  }

  // Runs the parser once on every document and expected value, and makes
  // every check gathered since the last run; each one that does not hold
  // fails the test.
  void run() {
    if (records_ == 0) {
      return;
    }
    std::vector<std::string> answers;
    try {
      answers = ask();
    } catch (const std::exception& e) {
      ADD_FAILURE() << "the JSON parser could not be run: " << e.what();
    }
    if (!answers.empty()) {
      judge(answers);
    }
    request_.clear();
    records_ = 0;
    documents_ = 0;
    documentLines_.clear();
    tested_.clear();
    expectedLines_.clear();
    checks_.clear();
  }

private:
  friend class jsonPlace;

  enum class kind { equals, missing, size };
  struct check {
    kind what;
    std::size_t document;
    std::string path;
    std::string note;
    std::size_t answer;   // the line of the answer to check
    std::size_t expected; // equals: the line of the expected value; size: the size
  };
  struct testedDocument {
    std::size_t document;
    std::string bytes;
    std::string note;
  };

  // Adds a record to the request; its answer comes on the line it returns.
  std::size_t record(const std::string& header, std::string_view body) {
    request_ += header + " " + std::to_string(body.size()) + "\n";
    request_ += body;
    request_ += '\n';
    return records_++;
  }

  std::size_t addDocument(std::string_view bytes) {
    documentLines_.push_back(record("document", bytes));
    return documents_++;
  }

  void add(const jsonPlace& place, kind what, const std::string& expected, std::size_t size) {
    const std::string header =
        (what == kind::size ? "size " : "value ") + std::to_string(place.document_);
    check c{what, place.document_, place.path_, place.note_, record(header, place.path_), size};
    if (what == kind::equals) {
      // Each distinct expected value is read once, as a document of its own.
      const auto [at, fresh] = expectedLines_.try_emplace(expected, 0);
      if (fresh) {
        at->second = record("value " + std::to_string(addDocument(expected)), "");
      }
      c.expected = at->second;
    }
    checks_.push_back(std::move(c));
  }

  void judge(const std::vector<std::string>& answers) {
    std::vector<bool> readable(documents_, true);
    for (const auto& t : tested_) {
      const std::string& read = answers[documentLines_[t.document]];
      if (read != "=") {
        readable[t.document] = false;
        ADD_FAILURE() << "the parser refuses a document"
                      << (t.note.empty() ? "" : " (" + t.note + ")") << ": " << read.substr(1)
                      << "\n"
                      << shown(t.bytes);
      }
    }
    for (const auto& c : checks_) {
      if (!readable[c.document]) {
        continue; // reported once, above
      }
      const std::string where = "at \"" + c.path + "\"" + (c.note.empty() ? "" : ", " + c.note);
      const std::string& got = answers[c.answer];
      if (got.starts_with('!')) {
        ADD_FAILURE() << where << ": " << got.substr(1);
        continue;
      }
      const std::string value = got == "-" ? "(nothing)" : got.substr(1);
      switch (c.what) {
      case kind::equals:
        if (const std::string& expected = answers[c.expected]; expected.starts_with('=')) {
          EXPECT_EQ(value, expected.substr(1)) << where;
        } else {
          ADD_FAILURE() << where << ": the expected value is no JSON: " << expected.substr(1);
        }
        break;
      case kind::missing:
        EXPECT_EQ(value, "(nothing)") << where;
        break;
      case kind::size:
        EXPECT_EQ(value, std::to_string(c.expected)) << "the size " << where;
        break;
      }
    }
  }

  // A document as a failure shows it: a long one cut short.
  static std::string shown(const std::string& bytes) {
    constexpr std::size_t most = 2000;
    return bytes.size() <= most ? bytes : bytes.substr(0, most) + "... (cut short)";
  }

  // Writes the request, runs the parser on it, and gives its answers, one per
  // record; when the run fails, it reports that and gives none.
  std::vector<std::string> ask() const {
    const std::filesystem::path dir = makeScratchFolder("fdpreserve-json");
    const auto request = dir / "request";
    const auto answers = dir / "answers";
    const auto errors = dir / "errors";
    std::ofstream(request, std::ios::binary) << request_;

    posix_spawn_file_actions_t files;
    posix_spawn_file_actions_init(&files);
    posix_spawn_file_actions_addopen(&files, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&files, 1, answers.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                     0600);
    posix_spawn_file_actions_addopen(&files, 2, errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // -I: no user site folder and no PYTHON* settings, so that the standard
    // library alone reads the documents.
    std::vector<std::string> args = {JSON_PROBE_PYTHON, "-I", JSON_PROBE_SCRIPT, request.string()};
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args) {
      argv.push_back(arg.data());
    }
    argv.push_back(nullptr);
    pid_t child = 0;
    int status = -1;
    const int spawned = posix_spawn(&child, argv[0], &files, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&files);
    if (spawned == 0) {
      waitpid(child, &status, 0);
    }

    std::vector<std::string> lines;
    std::ifstream in(answers, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
      lines.push_back(line);
    }
    std::ostringstream complaint;
    complaint << std::ifstream(errors, std::ios::binary).rdbuf();
    std::filesystem::remove_all(dir);
    if (spawned != 0 || !WIFEXITED(status) || WEXITSTATUS(status) != 0 ||
        lines.size() != records_) {
      ADD_FAILURE() << "the JSON parser " << JSON_PROBE_PYTHON << " " << JSON_PROBE_SCRIPT
                    << " gave " << lines.size() << " of " << records_
                    << " answers: " << complaint.str();
      return {};
    }
    return lines;
  }

  std::string request_;
  std::size_t records_ = 0;
  std::size_t documents_ = 0;
  std::vector<std::size_t> documentLines_; // the line of each document's answer
  std::vector<testedDocument> tested_;
  std::map<std::string, std::size_t> expectedLines_;
  std::vector<check> checks_;
};

inline void jsonPlace::equals(const std::string& expected) const {
  probe_->add(*this, jsonProbe::kind::equals, expected, 0);
}
inline void jsonPlace::missing() const { probe_->add(*this, jsonProbe::kind::missing, "", 0); }
inline void jsonPlace::hasSize(std::size_t count) const {
  probe_->add(*this, jsonProbe::kind::size, "", count);
}
