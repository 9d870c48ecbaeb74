/*
 * Turns each listed finding into one message for tell(), which puts the program's name before it
 * and a LF after.
 */
#include "warnings.h"

#include "program.h"

void tellWarnings(std::string_view program, const std::string& name, const lintFindings& warnings) {
  const std::string file = shownName(name);
  for (const auto& w : warnings.listed) {
    std::string text = file;
    text.append(": line ")
        .append(std::to_string(w.line))
        .append(": warning: ")
        .append(w.message)
        .append(" [")
        .append(lintKindName(w.kind))
        .append("]");
    tell(program, text);
  }
  // With 120 counted and 100 listed, the extra line reads "120 warnings, the first 100 shown";
  // equal numbers add none.
  if (warnings.count > warnings.listed.size()) {
    std::string text = file;
    text.append(": ")
        .append(std::to_string(warnings.count))
        .append(" warnings, the first ")
        .append(std::to_string(warnings.listed.size()))
        .append(" shown");
    tell(program, text);
  }
}
