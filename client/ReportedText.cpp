/*
 * Cuts host text to the report lengths and writes it, escaped, on standard error.
 */
#include "ReportedText.h"

#include "TerminalText.h"

#include <cstdio>

std::string reportedValue(scheme::SExpression value) { return scheme::printCut(value, largestReportedTextLength); }

std::string reportedText(std::string const& text) { return cutToLength(text, largestReportedTextLength); }

std::string reportLine(std::string const& line) { return cutToLength(line, largestReportLineLength); }

void writeOnStandardError(std::string const& line) {
  // The newline is added after the escaping, so that it stays a real line break.
  std::string const escaped = escapedForTerminal(line) + "\n";
  // Writing by length takes the text as data, so a % in it is no format.
  std::fwrite(escaped.data(), 1, escaped.size(), stderr);
}

void writeLinesOnStandardError(std::string const& text) {
  std::string const escaped = escapedForTerminalButLineBreaks(text) + "\n";
  std::fwrite(escaped.data(), 1, escaped.size(), stderr);
}
