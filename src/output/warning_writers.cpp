/*
 * Writes lint findings as JSON members, the listed warnings first and then the number left out.
 */
#include "warning_writers.h"

void putJsonWarnings(jsonWriter& json, const lintFindings& warnings) {
  json.lineBreak();
  json.key("warnings");
  json.beginArray();
  for (const auto& w : warnings.listed) {
    json.beginObject();
    json.key("line");
    json.number(static_cast<unsigned long long>(w.line));
    json.key("kind");
    json.string(lintKindName(w.kind));
    json.key("message");
    json.string(w.message);
    json.endObject();
  }
  json.endArray();
  // With 120 counted and 100 listed, 20 is written; equal numbers write no member.
  if (warnings.count > warnings.listed.size()) {
    json.key("warningsNotListed");
    json.number(warnings.count - warnings.listed.size());
  }
}
