// The settings document: reading it in both forms, games, roles and keys,
// and the shared defaults.
#include "Settings.h"

#include <gtest/gtest.h>

#include "ClientCompileTimeParameters.h"
#include "ClientTestSupport.h"
#include "Filesystem.h"
#include "TestFiles.h"

namespace {

using clienttest::WorkingDirectory;
using testfiles::writeFile;

// Game g, role r and the command jump all occur more than once, with the keys 106 to 109. Taking
// the first match at each level leads to 106, which is SDLK_j; any other key tells which level
// went wrong. The key 0x20 checks that hexadecimal is read, as 32.
char const xmlSettings[] =
    "<?xml version=\"1.0\"?>\n"
    "<settings><graphics/>\n"
    "  <game name=\"g\"><graphics/>\n"
    "    <role name=\"r\"><commands>\n"
    "      <command name=\"jump\" sdl-key=\"106\"/>\n"
    "      <command name=\"space\" sdl-key=\"0x20\"/>\n"
    "      <command name=\"jump\" sdl-key=\"107\"/>\n"
    "    </commands></role>\n"
    "    <role name=\"r\"><commands><command name=\"jump\" sdl-key=\"108\"/></commands></role>\n"
    "  </game>\n"
    "  <game name=\"g\"><role name=\"r\"><commands><command name=\"jump\" sdl-key=\"109\"/>"
    "</commands></role></game>\n"
    "</settings>\n";

// In this form an element is its tag, its list of attributes and then its children, so a game
// element with the name g becomes (game ((name "g")) ...).
char const sExpressionSettings[] =
    "(settings () (graphics ())"
    " (game ((name \"g\")) (graphics ())"
    "  (role ((name \"r\")) (commands () (command ((name \"jump\") (sdl-key \"106\")))"
    "                                    (command ((name \"space\") (sdl-key \"0x20\")))))))";

class SettingsTest : public testing::Test {
protected:
  // As a member it is made before the test body runs, which matters because the settings file is
  // named relative to the working directory.
  WorkingDirectory directory;
};

TEST_F(SettingsTest, BothFormsGiveTheSameBindingsAndTheFirstMatchWins) {
  for (char const* text : {xmlSettings, sExpressionSettings}) {
    // The file has to be in place before the Settings object is made, since the constructor reads
    // it.
    writeFile("client-settings.xml", text);
    Settings settings;
    settings.setGame("g");
    settings.setRole("r");
    EXPECT_EQ(settings.getKey("jump"), SDLK_j) << text;
    EXPECT_EQ(settings.getKey("space"), SDLK_SPACE) << text;
    EXPECT_TRUE(settings.isCommandBound("jump"));
    EXPECT_FALSE(settings.isCommandBound("fly"));
    // An unbound command is an exception here but a plain false from isCommandBound, so callers
    // can ask first.
    EXPECT_THROW(settings.getKey("fly"), UndefinedKeyException);
  }
}

TEST_F(SettingsTest, AMissingFileGivesTheDefaultDocument) {
  // The message is written while the object is constructed, so the capture must start before that.
  testing::internal::CaptureStderr();
  Settings settings;
  std::string const errors = testing::internal::GetCapturedStderr();
  EXPECT_NE(errors.find("File error while reading the saved XML settings file.\n"), std::string::npos) << errors;
  EXPECT_EQ(settings.getDocument().print(), "(settings () (graphics ()))");
}

TEST_F(SettingsTest, ADamagedFileIsRemovedAndTheDefaultDocumentUsed) {
  // The texts fail in different ways: tags that do not match, a list left open, nothing at all,
  // and a number that reads well as an expression but is no element.
  for (char const* text : {"<settings><game></settings>", "(settings (", "", "42"}) {
    writeFile("client-settings.xml", text);
    testing::internal::CaptureStderr();
    {
      Settings settings;
      EXPECT_EQ(settings.getDocument().print(), "(settings () (graphics ()))") << text;
    }
    std::string const errors = testing::internal::GetCapturedStderr();
    EXPECT_NE(errors.find("Parse error while reading the saved XML settings file.\n"), std::string::npos)
        << text;
    EXPECT_FALSE(testfiles::exists("client-settings.xml")) << text;
  }
}

TEST_F(SettingsTest, NewGamesRolesAndKeysAreAppendedOnceAndChangedInPlace) {
  Settings settings;
  settings.setGame("g");
  settings.setGame("g");
  // Naming the same game twice adds one element, and a new game starts with a graphics child of
  // its own.
  EXPECT_EQ(settings.getDocument().print(), "(settings () (graphics ()) (game ((name \"g\")) (graphics ())))");
  settings.setRole("r");
  // The key is stored as the decimal text of its SDL code, 97 for SDLK_a.
  settings.setKey("jump", SDLK_a);
  EXPECT_EQ(settings.getDocument().print(),
            "(settings () (graphics ()) (game ((name \"g\")) (graphics ())"
            " (role ((name \"r\")) (commands () (command ((name \"jump\") (sdl-key \"97\")))))))");
  settings.setKey("jump", SDLK_SPACE);
  EXPECT_EQ(settings.getKey("jump"), SDLK_SPACE);
  // The second setKey rewrites the attribute of the command found, so there is still one binding
  // and not an older one in front that would win the lookup.
  EXPECT_EQ(scheme::length(settings.getCommandBindings()), 1);
  EXPECT_EQ(scheme::car(settings.getCommandBindings()).print(),
            "(command ((name \"jump\") (sdl-key \"32\")))");
}

// The names of the children of `element` with that tag, in order.
std::vector<std::string> namesOf(scheme::XMLPhrase element, std::string const& tag) {
  std::vector<std::string> names;
  for (scheme::SExpression rest = element.getIncludedObjects(); !rest.isEOL(); rest = scheme::cdr(rest))
    if (scheme::XMLPhrase(scheme::car(rest)).isElement(tag))
      names.push_back(scheme::XMLPhrase(scheme::car(rest)).getAttribute("name"));
  return names;
}

// Both ends are included: the numbers 11 to 13 give three names.
std::vector<std::string> numbered(char const* prefix, int first, int last) {
  std::vector<std::string> names;
  for (int i = first; i <= last; ++i) names.push_back(prefix + std::to_string(i));
  return names;
}

TEST_F(SettingsTest, GamesAndRolesBeyondTheBoundForgetTheFirstOnes) {
  Settings settings;
  // Ten names more than the bound push out g1 to g10, so g11 up to the last remain, exactly as
  // many as the bound allows.
  int const named = largestSettingsEntriesNo + 10;
  for (int i = 1; i <= named; ++i) settings.setGame("g" + std::to_string(i));
  EXPECT_EQ(namesOf(settings.getDocument(), "game"), numbered("g", 11, named));
  // The current game is the last one named, and naming a kept one adds nothing.
  settings.setGame("g20");
  // Naming g20 again makes it current but does not move it to the end: what is forgotten goes by
  // the order of adding, not by last use.
  EXPECT_EQ(namesOf(settings.getDocument(), "game"), numbered("g", 11, named));
  for (int i = 1; i <= named; ++i) settings.setRole("r" + std::to_string(i));
  // This element shares its structure with the document: the key set after this line shows up when
  // the role is printed through it.
  scheme::XMLPhrase game = settings.getDocument().getIncludedObject("game", "name", "g20");
  EXPECT_EQ(namesOf(game, "role"), numbered("r", 11, named));
  settings.setKey("jump", SDLK_a);
  EXPECT_EQ(settings.getKey("jump"), SDLK_a);
  EXPECT_EQ(game.getIncludedObject("role", "name", "r" + std::to_string(named)).print(),
            "(role ((name \"r" + std::to_string(named) +
                "\")) (commands () (command ((name \"jump\") (sdl-key \"97\")))))");
}

TEST_F(SettingsTest, RoleAndKeyOperationsNeedAGameAndARole) {
  Settings settings;
  // The calls need the order game, role, key. Without a game the missing game is reported, even by
  // setKey, which lacks a role as well.
  EXPECT_THROW(settings.setRole("r"), UndefinedGameException);
  EXPECT_THROW(settings.setKey("jump", SDLK_a), UndefinedGameException);
  settings.setGame("g");
  // With a game but no role, the error changes to the missing role; the game just made does not
  // bring one with it.
  EXPECT_THROW(settings.getKey("jump"), UndefinedRoleException);
  EXPECT_THROW(settings.getCommandBindings(), UndefinedRoleException);
  EXPECT_THROW(settings.isCommandBound("jump"), UndefinedRoleException);
}

TEST_F(SettingsTest, ARoleWithoutCommandsRaisesNotFound) {
  // A role created by setRole gets an empty commands element, but one read from the file is taken
  // as it stands. Here it has none, so both writing and listing bindings fail to find it.
  writeFile("client-settings.xml", "(settings () (game ((name \"g\")) (role ((name \"r\")))))");
  Settings settings;
  settings.setGame("g");
  settings.setRole("r");
  EXPECT_THROW(settings.setKey("jump", SDLK_a), scheme::XMLNotFoundException);
  EXPECT_THROW(settings.getCommandBindings(), scheme::XMLNotFoundException);
}

TEST_F(SettingsTest, SavingWritesNothingAndSaysSo) {
  Settings settings;
  // The capture starts after the constructor, whose own report of the missing file would otherwise
  // be part of the compared text.
  testing::internal::CaptureStderr();
  settings.save();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "*Not* saving client settings into client-settings.xml :-)\n");
  EXPECT_FALSE(testfiles::exists("client-settings.xml"));
}

TEST_F(SettingsTest, TheSharedDefaultsBindTheExampleWorldsCommands) {
  // An assertion, because without the copy the Settings object would fall back to the default
  // document and the key checks below would fail for a misleading reason.
  ASSERT_TRUE(copyFile(std::string(ORVANE_SOURCE_DIR) + "/shared/default-client-settings.xml",
                       "client-settings.xml"));
  Settings settings;
  settings.setGame("sample-world");
  settings.setRole("pilot");
  EXPECT_EQ(settings.getKey("boost"), SDLK_SPACE);
  EXPECT_EQ(settings.getKey("say"), SDLK_t);
  EXPECT_EQ(settings.getKey("thrust"), SDLK_w);
  EXPECT_EQ(settings.getKey("spin"), SDLK_f);
  // Changing the role within the same game replaces the bindings that are looked up; no new
  // Settings object is needed.
  settings.setRole("watcher");
  for (char const* command : {"census", "drop-crate", "note", "floodlight"})
    EXPECT_TRUE(settings.isCommandBound(command)) << command;
}

}  // namespace
