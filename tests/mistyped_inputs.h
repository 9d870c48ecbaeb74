// Mistyped inputs that fdexplain and fddesign both warn about, a kind or more
// each, with the warnings exactly as told after "PROGRAM: ", so that both
// programs are seen to give every kind of warning (doc.messages holds their
// manual pages to it).
#pragma once

#include <string>
#include <vector>

// Keeps a table of small faulty inputs next to the exact warning text each one should give, and
// turns that text into what a named program would print. A row's bytes go to a program as the file
// of that name, and its warnings, passed through toldBy with the program's name, give the expected
// lines. The warnings are stored without a program name, so one row serves more than one program.
struct mistypedInput {
  const char* file;
  // A std::string and not a C string, since an input may hold NUL bytes, as binary.gz does, or be
  // empty.
  std::string bytes;
  // One or more lines in the order they are told, each ending in a newline, which toldBy relies on
  // to split them.
  std::string warnings;
};

inline const std::vector<mistypedInput>& mistypedInputs() {
  using namespace std::string_literals;
  // Built on the first call and kept until the program ends, so the returned reference stays
  // valid. The s suffix on the binary.gz bytes keeps all nine: a plain literal would end at the
  // first \x00 and leave three, while the warning counts seven control bytes (\x1F, \x08 and five
  // \x00).
  static const std::vector<mistypedInput> inputs = {
      {"forgot.txt", "student,course\ncourse,teacher\nstudent->course\n",
       "forgot.txt: line 3: warning: the input holds no dependency, so there is nothing to "
       "check; the dependencies follow the components after one empty line [no-dependencies]\n"
       "forgot.txt: line 3: warning: this component line holds \"->\", so \"student->course\" is "
       "one attribute name; an empty line must come before the first dependency "
       "[arrow-in-component]\n"},
      {"two.txt", "A,B\nB,C\n\n\nA->B\n",
       "two.txt: line 5: warning: lines 3 and 4 are both empty, so the dependencies end before "
       "the first one, and this line and those after it are not read; leave one empty line "
       "between the components and the dependencies [two-empty-lines]\n"},
      {"blanks.txt", "student,teacher\n\nstudent -> teacher\n",
       "blanks.txt: line 3: warning: \"student \" ends with a blank, so it is a name of its own, "
       "not \"student\"; write student->teacher [blank-edge]\n"},
      {"blank-name.txt", "A,B\n  \n\nA->B\n",
       "blank-name.txt: line 2: warning: this line has a name of blanks only (\"  \"), read as an "
       "attribute of its own; an empty line holds no blank [blank-name]\n"},
      {"commas.txt", "A,,B\n\nA->B\n",
       "commas.txt: line 1: warning: this line has an empty name (from \",,\" or a \",\" that "
       "begins a list), read as an attribute of its own; remove the extra \",\" [empty-name]\n"},
      {"arrows.txt", "A,B\n\nA-B\nA->>B\nA->\nA->B\n\nB->A\n",
       "arrows.txt: line 3: warning: \"-\" is not followed by \">\": the byte after it (\"B\") is "
       "skipped, so the line reads as \"A\" -> \"\" [dash-without-arrow]\n"
       "arrows.txt: line 4: warning: \"->>\" (a multivalued dependency) is read as \"->\" and a "
       "name \">B\" that begins with \">\"; only functional dependencies can be written "
       "[multivalued]\n"
       "arrows.txt: line 5: warning: nothing follows \"->\", so this dependency says nothing: its "
       "right-hand side is empty [empty-right-side]\n"
       "arrows.txt: line 8: warning: the empty line on line 7 ends the dependencies, so this "
       "line and those after it are not read [ignored-lines]\n"},
      {"case.txt", "Student,course\n\nstudent->course\n",
       "case.txt: line 3: warning: \"student\" is used only by dependencies, and a component "
       "holds \"Student\": names differ in blanks and letter case, so no component holds "
       "\"student\" [near-name]\n"},
      {"empty.txt", "",
       "empty.txt: line 1: warning: the input is empty: it holds no component and no "
       "dependency, so there is nothing to check [empty-input]\n"},
      {"no-components.txt", "\nA->B\n",
       "no-components.txt: line 1: warning: the first line is empty, so the input holds no "
       "component; the components come first, one per line, then an empty line "
       "[no-components]\n"},
      {"binary.gz", "\x1F\x8B\x08\x00\x00\x00\x00\x00\n"s,
       "binary.gz: line 1: warning: the input holds control bytes (7; the first, \\x1F, is on "
       "this line), so it is probably not a text file [not-text]\n"},
      {"cr.txt", "A,B\n\nA->B\rB->A\n",
       "cr.txt: line 3: warning: this line holds a CR that no LF follows; lines end in LF or CR "
       "LF, so it is read as a byte of a name, or, first on a line after the components, ends "
       "them and hides that line [lone-cr]\n"},
  };
  return inputs;
}

// Each line of `warnings` after "PROGRAM: ".
inline std::string toldBy(const std::string& program, const std::string& warnings) {
  std::string told;
  // Empty warnings skip the loop and give an empty string, with no lone program name.
  for (std::size_t from = 0; from < warnings.size();) {
    // One past the newline, so that the line keeps its own ending. This needs a newline after the
    // last line too: npos + 1 would wrap to 0.
    const auto end = warnings.find('\n', from) + 1;
    // The last argument is a length, not a position. For "fddesign" and "a\nb\n", from 0 and end 2
    // append "fddesign: a\n", then from 2 and end 4 append "fddesign: b\n", and from equals the
    // size.
    told.append(program).append(": ").append(warnings, from, end - from);
    from = end;
  }
  return told;
}
