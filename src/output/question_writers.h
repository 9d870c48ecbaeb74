// The forms in which fddesign answers the exercises' questions: lines after
// an input's analysis in text, fields of its object in JSON, and the one line
// per input of a grading run with its total. Sets of names in byte order,
// dependencies as the input format writes them, as the analysis shows them.
#pragma once

#include "design_model.h"
#include "json.h"
#include "output.h"
#include "questions.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// What a run asked of one input beyond its analysis, answered.
struct designQuestions {
  std::optional<closureAnswer> closure;
  std::optional<implicationAnswer> implies;
  std::string otherName; // the file --equivalent compared with
  std::optional<equivalenceAnswer> equivalent;
  std::optional<std::vector<projectionAnswer>> projections;
  std::optional<std::vector<requirement>> asked;
  std::vector<requirement> failed;
};

// The answers' lines, after the analysis or the grading line of the input.
void writeQuestionsText(outputBuffer& out, std::string_view fileName, const designModel& model,
                        const designQuestions& answers);

// A grading run's line for one input: whether it meets what was asked.
void writeRequirementsLine(outputBuffer& out, std::string_view fileName,
                           const designQuestions& answers);

// The closing line of a grading run over several inputs.
struct gradingTally {
  unsigned long long files = 0, met = 0, failed = 0, unchecked = 0;
};
void writeGradingTotal(outputBuffer& out, const gradingTally& seen);

// A component's fields: `violations`, and `projection` when asked.
void putJsonComponentQuestions(jsonWriter& json, const designModel& model, std::size_t c,
                               const std::vector<singleDependency>& violations,
                               const designQuestions* answers);
// The answer to --closure as its JSON object: {"of", "names", "steps",
// "superkey", "key"}, sets in byte order (the page's calculator writes it too).
void putJsonClosure(jsonWriter& json, const designModel& model, const closureAnswer& answer);
// An input's fields for the questions asked: `closure`, `implies`,
// `equivalent`, `requirements`.
void putJsonQuestions(jsonWriter& json, const designModel& model, const designQuestions& answers);
