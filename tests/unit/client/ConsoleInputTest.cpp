// The console's lines, input requests, typing and the messages it sends,
// with a real socket pair standing for the world-port connection.
#include "Console.h"

#include <gtest/gtest.h>

#include "ClientCompileTimeParameters.h"
#include "ClientTestSupport.h"
#include "HashFunction.h"

namespace {

using clienttest::InspectableConsole;
using clienttest::keysym;
using clienttest::SocketPair;
using clienttest::typeInto;
using testing::internal::CaptureStderr;
using testing::internal::CaptureStdout;
using testing::internal::GetCapturedStderr;
using testing::internal::GetCapturedStdout;

// Drives the console as a keyboard would and reads what it sends at the other end of a socket
// pair. A call of handleInput opens a request or, during input, queues it; typed keys fill
// inputString; Return sends the prefix with the quoted text, echoes prompt and text as a line and
// opens the next waiting request. Escape, Backspace and the arrow keys edit or leave that cycle.
// Since sockets.received() empties the host end, each check sees just the messages sent after the
// previous one.
void pressReturn(Console& console) { console.manageInputCharacter(keysym(SDLK_RETURN, '\r')); }
void pressEscape(Console& console) { console.manageInputCharacter(keysym(SDLK_ESCAPE, 27)); }
// Both arrow keys carry the character 0, so sym alone tells them apart.
void pressUp(Console& console) { console.manageInputCharacter(keysym(SDLK_UP, 0)); }
void pressDown(Console& console) { console.manageInputCharacter(keysym(SDLK_DOWN, 0)); }

// Copies the texts, so call it again after the console has changed.
std::vector<std::string> texts(InspectableConsole const& console) {
  std::vector<std::string> result;
  for (ConsoleLine const& line : console.lines)
    result.push_back(line.text);
  return result;
}

class ConsoleInput : public testing::Test {
protected:
  // Must stay above console: members are built in the order of declaration, and console is given
  // sockets.viewer.
  SocketPair sockets;
  // Keeps 8 lines at most; several tests below count on that number.
  InspectableConsole console{sockets.viewer, 8};
};

TEST_F(ConsoleInput, KeepsTheNewestLinesAndDropsEmptyPieces) {
  for (int i = 1; i <= 9; ++i)
    console.display("line " + std::to_string(i), 1, 1, 1);
  ASSERT_EQ(console.lines.size(), 8u);
  EXPECT_EQ(console.lines.front().text, "line 2");
  console.display("a\n\nb\n", 0, 1, 0);
  EXPECT_EQ(texts(console).back(), "b");
  EXPECT_EQ(texts(console)[6], "a");
  EXPECT_EQ(console.lines.back().g, 1);
  console.replaceLastLineWith("done", 0, 1, 0);
  EXPECT_EQ(texts(console).back(), "done");
  EXPECT_EQ(texts(console)[6], "a");
  // Lowering the limit trims the oldest lines at once, without waiting for the next display.
  console.setLinesNo(3);
  EXPECT_EQ(texts(console), (std::vector<std::string>{"line 9", "a", "done"}));
}

TEST_F(ConsoleInput, EachViewerPrefixSendsItsMessageAndEchoesTheLine) {
  struct Case {
    std::string prefix, prompt, message;
  };
  // A prefix is a bare word or a whole list. The typed text becomes the last element either way,
  // so (command say) grows to (command say "hi there") and is not nested in another list.
  std::vector<Case> const cases = {
      {"scheme", "guile> ", "(scheme \"hi there\")"},
      {"chat", "chat> ", "(chat \"hi there\")"},
      {"my-name-is", "name> ", "(my-name-is \"hi there\")"},
      {"client-command", "client> ", "(client-command \"hi there\")"},
      {"server-command", "server> ", "(server-command \"hi there\")"},
      {"(command say)", "Say something> ", "(command say \"hi there\")"},
  };
  for (Case const& c : cases) {
    console.handleInput(c.prefix, true, c.prompt);
    EXPECT_EQ(console.getState(), consoleInput);
    typeInto(console, "hi there");
    pressReturn(console);
    EXPECT_EQ(console.getState(), consoleShown);
    // Comparing the whole vector also shows that one Return sends exactly one message.
    EXPECT_EQ(sockets.received(), std::vector<std::string>{c.message});
    EXPECT_EQ(texts(console).back(), c.prompt + "hi there");
  }
}

TEST_F(ConsoleInput, AWorldHostsRequestIsReadFromItsArguments) {
  // The list holds prefix, flag and prompt in the order of the three-argument call. The prefix
  // (ask (me)) has a list inside it, which must come through unchanged.
  console.handleInput(scheme::SExpression("((ask (me)) #f \"question> \")"));
  typeInto(console, "\"quoted\"");
  pressReturn(console);
  // Typed quotes are escaped, so the answer stays a single string inside the message.
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(ask (me) \"\\\"quoted\\\"\")"});
}

TEST_F(ConsoleInput, AMalformedRequestIsReportedInRedAndAsksNothing) {
  // The list ends before the prompt. The request is dropped as a whole, and the report shows the
  // arguments as they came.
  console.handleInput(scheme::SExpression("(chat #t)"));
  EXPECT_EQ(console.getState(), consoleShown);
  EXPECT_EQ(texts(console).back(),
            "Malformed parameter in the Console::handleInput(); parameters are (chat #t)");
  EXPECT_EQ(console.lines.back().r, 1);
  EXPECT_EQ(console.lines.back().g, 0);
}

TEST_F(ConsoleInput, APasswordIsSentOnceAsItsDigestAndKeptNowhere) {
  // Capturing starts before the request, so anything written to standard error while typing or
  // sending is checked too.
  CaptureStderr();
  console.handleInput(scheme::SExpression("((god-password (die)) #t \"god-password> \")"));
  typeInto(console, "sesame");
  // The plain text is in inputString just until Return, which has to clear it.
  EXPECT_EQ(console.inputString, "sesame");
  pressReturn(console);
  std::string const errors = GetCapturedStderr();
  EXPECT_EQ(sockets.received(),
            std::vector<std::string>{"(god-password (die) \"" + hashFunction("sesame") + "\")"});
  EXPECT_EQ(console.inputString, "");
  for (std::string const& line : texts(console))
    EXPECT_EQ(line.find("sesame"), std::string::npos) << line;
  EXPECT_EQ(errors.find("sesame"), std::string::npos) << errors;
  // Asks with the same prefix again, because history is kept per prefix: a stored password would
  // come back on Up.
  console.handleInput("(god-password (die))", true, "god-password> ");
  pressUp(console);
  EXPECT_EQ(console.inputString, "");
  pressReturn(console);
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(god-password (die) \"0\")"});
}

TEST_F(ConsoleInput, RequestsThatComeDuringInputWaitAndAreAskedInOrder) {
  console.handleInput("chat", true, "chat> ");
  console.handleInput(scheme::SExpression("(first #t \"one> \")"));
  console.handleInput(scheme::SExpression("(second #f \"two> \")"));
  typeInto(console, "a");
  pressReturn(console);
  // Return has already opened the next request, so the state goes straight back to input and "b"
  // answers "one> " with no further call.
  EXPECT_EQ(console.getState(), consoleInput);
  typeInto(console, "b");
  pressReturn(console);
  typeInto(console, "c");
  pressReturn(console);
  EXPECT_EQ(console.getState(), consoleShown);
  EXPECT_EQ(sockets.received(), (std::vector<std::string>{"(chat \"a\")", "(first \"b\")", "(second \"c\")"}));
  // A request gets its line when it is answered; the waiting ones leave no trace in the console
  // until then.
  EXPECT_EQ(texts(console), (std::vector<std::string>{"chat> a", "one> b", "two> c"}));
}

TEST_F(ConsoleInput, WaitingRequestsAreBoundedAndKeepTheirOrder) {
  auto request = [](std::string const& name) { return scheme::SExpression("(" + name + " #t \"" + name + "> \")"); };
  auto answer = [&] {
    typeInto(console, "x");
    pressReturn(console);
  };
  console.handleInput("chat", true, "chat> ");
  std::vector<std::string> expected = {"(chat \"x\")"};
  // With a limit of 100, r0 to r99 wait behind the open chat request. r100 is refused with a line
  // and r101 is refused silently.
  for (int i = 0; i < largestWaitingRequestsNo + 2; ++i) {
    console.handleInput(request("r" + std::to_string(i)));
    if (i < largestWaitingRequestsNo) expected.push_back("(r" + std::to_string(i) + " \"x\")");
  }
  ASSERT_EQ(console.lines.size(), 1u) << "said once while the queue is full";
  EXPECT_EQ(console.lines.back().r, 1);
  // A result of 0 means that the line starts with this text; whatever follows is left open.
  EXPECT_EQ(console.lines.back().text.find("The input request \"r100> \" is skipped: 100 requests wait already"), 0u)
      << console.lines.back().text;
  // One is asked: room for one more, and the next refusal is said again.
  answer();
  // The answer sent the chat message and opened r0, so 99 wait and "again" takes the last place.
  // Having had room in between, the console reports the next refusal anew.
  console.handleInput(request("again"));
  expected.push_back("(again \"x\")");
  console.handleInput(request("refused"));
  EXPECT_EQ(texts(console).back().find("The input request \"refused> \" is skipped"), 0u) << texts(console).back();
  while (console.getState() == consoleInput) answer();
  // The messages stay in the socket until this read: chat, r0 to r99 and "again", 102 in all, with
  // none for the three refused requests.
  EXPECT_EQ(sockets.received(), expected);
}

TEST_F(ConsoleInput, EscapeDropsAnAbortableRequestAndBeepsAtAnotherOne) {
  console.handleInput("chat", true, "chat> ");
  // The false makes this request one that Escape cannot drop. It waits behind chat for now.
  console.handleInput("insist", false, "insist> ");
  typeInto(console, "dropped");
  // Drops chat without sending and opens "insist". The text "dropped" must not carry over into the
  // new request, as the final message shows.
  pressEscape(console);
  EXPECT_EQ(console.getState(), consoleInput);
  // The beep is written to standard output, so capturing has to start just before the key.
  CaptureStdout();
  pressEscape(console);
  EXPECT_EQ(GetCapturedStdout(), "[BEEP from the console]\a\n");
  EXPECT_EQ(console.getState(), consoleInput);
  typeInto(console, "kept");
  pressReturn(console);
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(insist \"kept\")"});
}

TEST_F(ConsoleInput, BackspaceRemovesACharacterOrBeeps) {
  console.handleInput("chat", true, "chat> ");
  typeInto(console, "ab");
  console.manageInputCharacter(keysym(SDLK_BACKSPACE, 8));
  EXPECT_EQ(console.inputString, "a");
  console.manageInputCharacter(keysym(SDLK_BACKSPACE, 8));
  CaptureStdout();
  // The input is already empty here, so there is nothing to remove and the key beeps.
  console.manageInputCharacter(keysym(SDLK_BACKSPACE, 8));
  EXPECT_EQ(GetCapturedStdout(), "[BEEP from the console]\a\n");
  // Shift comes with character 0, which must not be added to the text.
  console.manageInputCharacter(keysym(SDLK_LSHIFT, 0));
  EXPECT_EQ(console.inputString, "");
}

TEST_F(ConsoleInput, UpAndDownWalkTheHistoryOfTheRequestsPrefix) {
  for (std::string const line : {"one", "two"}) {
    console.handleInput("chat", true, "chat> ");
    typeInto(console, line);
    pressReturn(console);
  }
  // Puts an entry of another prefix after "two". Up in a chat request has to skip it.
  console.handleInput("scheme", true, "guile> ");
  typeInto(console, "(+ 1 2)");
  pressReturn(console);
  // Throws away the three messages sent so far, so that the last check sees the recalled one
  // alone.
  sockets.received();
  console.handleInput("chat", true, "chat> ");
  pressUp(console);
  EXPECT_EQ(console.inputString, "two");
  pressUp(console);
  // Already at the oldest entry, a further Up stays on "one" and does not wrap round.
  pressUp(console);
  EXPECT_EQ(console.inputString, "one");
  pressDown(console);
  EXPECT_EQ(console.inputString, "two");
  // Going down past the newest entry gives back an empty input.
  pressDown(console);
  EXPECT_EQ(console.inputString, "");
  pressUp(console);
  pressReturn(console);
  EXPECT_EQ(sockets.received(), std::vector<std::string>{"(chat \"two\")"});
}

TEST_F(ConsoleInput, APrefixThatCannotBeReadSendsNothing) {
  // An unclosed list, a number and a stray bracket: none can head a message. The request still
  // ends, with a red line in place of a message.
  for (std::string const prefix : {"(command say", "42", ")"}) {
    console.handleInput(prefix, true, "say> ");
    typeInto(console, "text");
    pressReturn(console);
    EXPECT_EQ(console.getState(), consoleShown) << prefix;
    EXPECT_TRUE(sockets.received().empty()) << prefix;
    EXPECT_EQ(console.lines.back().r, 1) << prefix;
    EXPECT_EQ(console.lines.back().g, 0) << prefix;
  }
}

TEST_F(ConsoleInput, KeysOutsideInputAreRefused) {
  CaptureStderr();
  typeInto(console, "x");
  // With no request open the key is reported on standard error, and the console's own lines stay
  // as they were.
  EXPECT_EQ(GetCapturedStderr(), "Console::manageCharacter(): state is not input!\n");
  EXPECT_TRUE(console.lines.empty());
}

TEST_F(ConsoleInput, TheFreeSoftwareStatementNamesOrvaneAndItsLicence) {
  console.stateThatORVANEIsFreeSoftware();
  std::vector<std::string> const statement = texts(console);
  ASSERT_GE(statement.size(), 3u);
  // Finding the word at 0 means the line starts with it. The console keeps 8 lines, so a longer
  // statement would lose this opening line.
  EXPECT_EQ(statement.front().rfind("Orvane ", 0), 0u);
  // Lines are joined with newlines, so each phrase looked for below has to stand within one line
  // of the statement.
  std::string all;
  for (std::string const& line : statement)
    all += line + "\n";
  EXPECT_NE(all.find("free software"), std::string::npos);
  EXPECT_NE(all.find("GNU General Public License"), std::string::npos);
  EXPECT_NE(all.find("NO WARRANTY"), std::string::npos);
}

}  // namespace
