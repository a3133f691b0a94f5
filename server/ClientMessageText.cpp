#include "ClientMessageText.h"

#include "ServerCompileTimeParameters.h"

bool isNestedTooDeeply(std::string const& text) {
  int depth = 0;
  int quoteMarks = 0;
  std::size_t const n = text.size();
  for (std::size_t i = 0; i < n; ++i) {
    char const c = text[i];
    switch (c) {
      case '(':
      case '[':
        if (++depth > maximumTextNesting) return true;
        break;
      case ')':
      case ']':
        if (depth > 0) --depth;
        break;
      case '\'':
      case '`':
      case ',':
        if (++quoteMarks > maximumQuoteMarks) return true;
        break;
      case '"':
        for (++i; i < n && text[i] != '"'; ++i)
          if (text[i] == '\\') ++i;
        break;
      case ';':
        while (i < n && text[i] != '\n') ++i;
        break;
      case '#':
        if (i + 1 >= n) break;
        if (text[i + 1] == '\\') {
          // #\( names a character; the bracket opens nothing.
          i += 2;
        } else if (text[i + 1] == ';') {
          // #; comments out the next datum, which is still read: no line comment.
          ++i;
        } else if (text[i + 1] == '!') {
          // A block comment up to !#, or a reader directive followed by code:
          // its opening brackets count, its closing ones are not trusted.
          std::size_t j = i + 2;
          for (; j < n && !(text[j] == '!' && j + 1 < n && text[j + 1] == '#'); ++j) {
            if (text[j] == '(' || text[j] == '[') {
              if (++depth > maximumTextNesting) return true;
            } else if (text[j] == '\'' || text[j] == '`' || text[j] == ',') {
              if (++quoteMarks > maximumQuoteMarks) return true;
            }
          }
          i = j + 1;
        } else if (text[i + 1] == '|') {
          // A block comment ends at its first |# at the latest.
          std::size_t end = text.find("|#", i + 2);
          i = end == std::string::npos ? n : end + 1;
        }
        break;
      default:
        break;
    }
  }
  return false;
}

scheme::SExpression readClientMessage(std::string const& text) {
  if (isNestedTooDeeply(text))
    throw scheme::SchemeException(scheme::SExpression("(read-error \"the message is nested too deeply\")"));
  return scheme::SExpression(text);
}
