/*
 * Writes what a discovery run found in a table, in three forms: an input file of column names and
 * dependencies, a short summary for a reader, and a JSON document. All three take the same report
 * and look columns up by columnId in its list of writable names. Dependencies keep the order of
 * the report, except in the grouped input form, which sorts and merges them by left side.
 */
#include "discovery_writers.h"

#include "json.h"

#include <algorithm>
#include <span>

namespace {

// No space follows the comma, unlike in putSet, which is meant for reading. An empty list writes
// nothing, so a dependency with an empty left side becomes "->a".
void putNames(outputBuffer& out, const writableNames& names, std::span<const columnId> columns) {
  bool first = true;
  for (const columnId c : columns) {
    if (!first) {
      out.put(',');
    }
    first = false;
    out.put(names.names[c]);
  }
}

void putSet(outputBuffer& out, const writableNames& names, std::span<const columnId> columns) {
  out.put('{');
  bool first = true;
  for (const columnId c : columns) {
    if (!first) {
      out.put(", ");
    }
    first = false;
    out.put(names.names[c]);
  }
  out.put('}');
}

// The left sides in order of size, then of columns, each with its
// right-hand columns in order.
std::vector<std::pair<std::vector<columnId>, std::vector<columnId>>>
groupedByLeft(const std::vector<foundDependency>& found) {
  // Pointers are sorted rather than the dependencies, so no left side is copied until its group is
  // made. They point into found, which must stay unchanged meanwhile.
  std::vector<const foundDependency*> order;
  order.reserve(found.size());
  for (const auto& d : found) {
    order.push_back(&d);
  }
  std::stable_sort(order.begin(), order.end(), [](const auto* a, const auto* b) {
    if (a->left.size() != b->left.size()) {
      return a->left.size() < b->left.size();
    }
    return a->left < b->left;
  });
  std::vector<std::pair<std::vector<columnId>, std::vector<columnId>>> groups;
  for (const auto* d : order) {
    // Sorting has put equal left sides next to each other, so comparing with the last group is
    // enough. With columns 0 to 2, 0->2, 1->0 and 0->1 give the groups 0 with {1, 2} and 1 with
    // {0}. Left sides are compared as sequences, so the same columns in another order would form a
    // second group.
    if (groups.empty() || groups.back().first != d->left) {
      groups.emplace_back(d->left, std::vector<columnId>());
    }
    groups.back().second.push_back(d->right);
  }
  for (auto& group : groups) {
    std::sort(group.second.begin(), group.second.end());
  }
  return groups;
}

void putJsonNames(jsonWriter& json, const writableNames& names, std::span<const columnId> columns) {
  json.beginArray();
  for (const columnId c : columns) {
    json.string(names.names[c]);
  }
  json.endArray();
}

} // namespace

void writeDiscoveredInput(outputBuffer& out, const discoveryReport& report, bool grouped) {
  bool first = true;
  for (const auto& name : report.names.names) {
    if (!first) {
      out.put(',');
    }
    first = false;
    out.put(name);
  }
  // Ends the line of names and adds an empty line before the dependencies.
  out.put("\n\n");
  const auto& found = report.found.dependencies;
  if (!grouped) {
    for (const auto& d : found) {
      putNames(out, report.names, d.left);
      out.put("->");
      out.put(report.names.names[d.right]);
      out.put('\n');
    }
    return;
  }
  for (const auto& [left, right] : groupedByLeft(found)) {
    putNames(out, report.names, left);
    out.put("->");
    putNames(out, report.names, right);
    out.put('\n');
  }
}

void writeDiscoverySummary(outputBuffer& out, const discoveryReport& report,
                           std::string_view outputName) {
  const std::size_t count = report.found.dependencies.size();
  // An empty name is shown as '' so that the line doesn't start with a bare colon.
  out.put(outputName.empty() ? std::string_view("''") : outputName);
  out.put(": ");
  out.putNumber(report.names.names.size());
  out.put(report.names.names.size() == 1 ? " column, " : " columns, ");
  out.putNumber(count);
  out.put(count == 1 ? " minimal dependency of " : " minimal dependencies of ");
  out.put(report.file.empty() ? std::string_view("''") : report.file);
  out.put(" (");
  out.putNumber(report.rows);
  out.put(report.rows == 1 ? " row)\n" : " rows)\n");
  if (!report.keysAsked) {
    return;
  }
  // Two equal rows agree on every column, so no set of columns can tell them apart and there is no
  // key to list.
  if (report.found.equalRows) {
    out.put("minimal keys: none, two rows are equal\n");
    return;
  }
  // The count comes before the sets, as in "minimal keys (2): {a}, {b, c}".
  out.put("minimal keys (");
  out.putNumber(report.found.keys.size());
  out.put("):");
  for (std::size_t k = 0; k < report.found.keys.size(); ++k) {
    out.put(k == 0 ? " " : ", ");
    putSet(out, report.names, report.found.keys[k]);
  }
  out.put('\n');
}

void writeDiscoveryJson(outputBuffer& out, const discoveryReport& report) {
  jsonWriter json(out);
  json.beginObject();
  json.key("file");
  json.string(report.file);
  json.key("rows");
  json.number(report.rows);
  json.key("columns");
  json.strings(report.names.names);
  json.key("dependencies");
  json.beginArray();
  for (const auto& d : report.found.dependencies) {
    json.lineBreak();
    json.beginObject();
    json.key("left");
    putJsonNames(json, report.names, d.left);
    json.key("right");
    // A span of one over the right column makes "right" an array, like "left".
    putJsonNames(json, report.names, std::span<const columnId>(&d.right, 1));
    json.endObject();
  }
  json.endArray();
  json.lineBreak();
  json.key("keys");
  // Null means that keys were not asked for; an empty array means that they were and none is
  // listed. "equalRows" follows the same rule, so a reader can tell false from not asked.
  if (report.keysAsked) {
    json.beginArray();
    for (const auto& key : report.found.keys) {
      putJsonNames(json, report.names, key);
    }
    json.endArray();
  } else {
    json.null();
  }
  json.key("equalRows");
  if (report.keysAsked) {
    json.boolean(report.found.equalRows);
  } else {
    json.null();
  }
  json.key("renamed");
  json.beginArray();
  for (const auto& r : report.names.renamed) {
    json.beginObject();
    json.key("column");
    // Columns are counted from 0 inside and from 1 in the document: column 0 is written as 1.
    json.number(r.column + 1);
    json.key("from");
    json.string(r.from);
    json.key("to");
    json.string(r.to);
    json.endObject();
  }
  json.endArray();
  json.key("complete");
  json.boolean(report.found.complete);
  json.key("completeUpTo");
  json.number(report.found.wholeUpTo);
  json.endObject();
}
