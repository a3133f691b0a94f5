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
        // #\( names a character; the bracket opens nothing.
        if (i + 1 < n && text[i + 1] == '\\') i += 2;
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
