// Text that a world host chose (names, messages, file names) on its way to
// the user's terminal: control characters there would move the cursor,
// clear the screen, set the title or fake lines of the programs' own.
#pragma once

#include <cstddef>
#include <string>

// `text` with every byte that is not printable escaped: control characters
// (C0, DEL, C1) and bytes outside a valid UTF-8 sequence become \xNN, a
// backslash becomes \\. Printable ASCII and UTF-8 text pass unchanged.
std::string escapedForTerminal(std::string const& text);
// The same, but line breaks stay: for texts whose lines end in them.
std::string escapedForTerminalButLineBreaks(std::string const& text);

// At most `most` bytes of `text`: a longer text is cut there, and "..."
// follows to say so.
std::string cutToLength(std::string const& text, std::size_t most);

// What a report line (a red line, a progress line, a warning) shows of a
// message, a printed value or a name from a peer, and of a whole line.
constexpr std::size_t largestReportedTextLength = 300;
constexpr std::size_t largestReportLineLength = 1000;

// A peer's text (a file name, say) as a line on the terminal may show it: cut
// to largestReportedTextLength, and escaped.
std::string textForTerminal(std::string const& name);
