// fdpreserve's report as a file: the input's bytes, copied from the input
// file, then the report's ending (report.h). Writing files is the programs'
// job; the web page, which writes none, does not link this.
#pragma once

// Writes the report `reportName`: the bytes of `inputName`, which is opened
// again by name, then reportEnding(verdict).
//
// Throws `failure` naming the file concerned when the input cannot be opened
// again or read to its end, when the report names the input file itself
// (checked before the report is opened, so the input is never emptied), or
// when the report cannot be opened, written or closed.
void writeReport(const char* inputName, const char* reportName, bool verdict);
