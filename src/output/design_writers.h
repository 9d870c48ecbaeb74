// The forms in which fddesign writes its analysis: a text section per input,
// for a student to read, and one JSON document for all inputs. Names are
// shown as fdexplain shows them (quoted in text where they would not show;
// valid UTF-8 in JSON). The cover's lines are written as the input format
// writes dependencies, names byte for byte, so that they can be pasted into a
// file.
#pragma once

#include "design.h"
#include "explain_writers.h"
#include "json.h"
#include "propose.h"
#include "question_writers.h"

#include <string_view>

// One section for one input.
void writeDesignText(outputBuffer& out, std::string_view fileName, const inputFile& input,
                     const designModel& model, const designAnalysis& analysis);

// "BCNF", "3NF", "2NF", "1NF" or "undecided", as both forms say it.
const char* formName(normalForm form);

// The reason a join is lossy, as both forms say it; empty when lossless.
std::string losslessReasonOf(const designModel& model, const losslessJoin& join);

// What --propose says of the proposal it wrote to OUTPUT: what OUTPUT is,
// what the analysis of OUTPUT found of its join and its forms (a claim only
// where it made sure), the dependencies the textbook test loses, and
// fdpreserve's verdict.
std::string proposalReport(proposalKind kind, std::string_view inputName,
                           std::string_view outputName, const inputFile& input,
                           const designModel& model, const proposal& made);

// {"files": [...]}: add() one object per input, then finish(), which ends
// the document. Writes through `out`, which must outlive it.
class designJson {
public:
  explicit designJson(outputBuffer& out);
  // With `answers`, the object holds the answers to the questions asked too;
  // with `warnings`, the input's warnings (warning_writers.h).
  void add(std::string_view fileName, const designModel& model, const designAnalysis& analysis,
           const designQuestions* answers = nullptr, const lintFindings* warnings = nullptr);
  void addFailure(std::string_view fileName, std::string_view reason);
  void finish();

private:
  jsonWriter json_;
};
