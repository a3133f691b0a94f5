// Model archives on the server side: archive.xml, its children, ignore and
// scale, and descriptions that try to reach outside their archive.
#include <gtest/gtest.h>

#include <unistd.h>

#include "Model.h"
#include "ModelLoadBounds.h"
#include "ModelFixtures.h"
#include "Scheme.h"
#include "XML.h"

namespace {

using fixtures::TemporaryDirectory;

// The tests never add box.md2 and box.png themselves; archive() supplies them. Without md2 options
// the box is 4 high and 2 wide, the sizes that the expectations below start from.
const char boxChild[] = "<md2 model=\"box.md2\" texture=\"box.png\"/>";

// Both texts are put in as they are, so a double quote within an attribute's value has to be
// written as &quot; by the caller.
std::string description(const std::string& rootAttributes, const std::string& children) {
  return "<?xml version=\"1.0\"?>\n<model " + rootAttributes + ">\n" + children + "\n</model>\n";
}

class ModelArchive : public testing::Test {
protected:
  // Loading may change the process's working directory. TearDown compares it after each test,
  // including those where the load threw, since a process left elsewhere would resolve later
  // relative paths wrongly.
  void SetUp() override { start = getCurrentWorkingDirectory(); }
  void TearDown() override {
    EXPECT_EQ(getCurrentWorkingDirectory(), start) << "the working directory is the caller's again";
  }

  // Each extra is a "name=path" pair, as member() returns it. The md2 options shape the box:
  // "--frames" sets how many frames it has, "--height" how tall it is.
  std::string archive(const std::string& name, const std::string& xml,
                      std::vector<std::string> extra = {}, std::vector<std::string> md2Options = {}) {
    return fixtures::makeModelArchive(directory, name, xml, extra, md2Options);
  }

  // Loads as the world host does, or with another mask; returns standard error.
  std::string load(Model& model, const std::string& archiveName, int mask = standState,
                   bool onlyFirstFrame = true) {
    testing::internal::CaptureStderr();
    try {
      model.loadArchive(archiveName, "", mask, onlyFirstFrame, true);
    } catch (...) {
      // The capture must be ended on this way out too, because googletest allows only one capture
      // of standard error at a time and the next one would abort. The text is lost here, so tests
      // that check the messages of a failing load call loadArchive() directly.
      testing::internal::GetCapturedStderr();
      throw;
    }
    return testing::internal::GetCapturedStderr();
  }

  std::string file(const std::string& name, const std::string& content) {
    fixtures::writeFile(directory.path(name), content);
    return directory.path(name);
  }

  // The file's name in the temporary directory and its name in the archive are the same.
  std::string member(const std::string& name, const std::string& content) {
    return name + "=" + file(name, content);
  }

  TemporaryDirectory directory;
  std::string start;
};

TEST_F(ModelArchive, TheWorldHostGetsTheSizeOfTheFirstStandFrame) {
  Model model;
  load(model, archive("box.ar", description("", boxChild), {}, {"--frames", "198"}));
  EXPECT_EQ(model.getFirstFrameIndex(), 0);
  // The file holds 198 frames, but with standState and onlyFirstFrame a single one is kept, at
  // index 0.
  for (int i = 1; i < Model::framesNo; ++i) ASSERT_EQ(model.getFrame(i), nullptr) << i;
  EXPECT_NEAR(model.getSize().dy, 4, 1e-4);
  EXPECT_NEAR(model.getSize().dx, 2, 1e-4);
}

TEST_F(ModelArchive, TheDescriptionMayBeWrittenAsAnSExpression) {
  Model model;
  // The same content as an XML description with scale="3": the box's height 4 times 3 gives 12.
  std::string archiveName = archive(
      "sexp.ar", "(model ((scale \"3\")) (md2 ((model \"box.md2\") (texture \"box.png\"))))");
  testing::internal::CaptureStderr();
  model.loadArchive(archiveName, "", standState, true, true);
  testing::internal::GetCapturedStderr();
  EXPECT_NEAR(model.getSize().dy, 12, 1e-3);
}

TEST_F(ModelArchive, RootScaleAppliesAfterTheChildrenAndACallerMayReplaceIt) {
  struct {
    const char* scale;
    float height;
  } cases[] = {{"2", 8}, {"  0.5 metres", 2}, {"none", 4}, {"nan", 4}, {"inf", 4}};
  // The number is read from the start of the text, so leading blanks and a following word do no
  // harm: "  0.5 metres" makes 4 into 2. Text without a number, and values that are not finite,
  // leave the scale at 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scale);
    Model model;
    load(model, archive("scaled.ar", description(std::string("scale=\"") + c.scale + "\"", boxChild)));
    EXPECT_NEAR(model.getSize().dy, c.height, 1e-3);
    // setScale() replaces the archive's scale and does not multiply it: the box scaled by 2 goes
    // from 8 back to 4, not on from 8.
    model.setScale(1);
    EXPECT_NEAR(model.getSize().dy, 4, 1e-3);
  }
}

TEST_F(ModelArchive, IgnoreOnTheRootRemovesAStateForEveryChild) {
  std::string children = std::string(boxChild) + "<scheme model=\"cube.scm\"/>";
  std::string cube = member("cube.scm", "(define size '(1 9 1)) (define (draw s r) #t)");
  Model model;
  // Loads all states and all frames, unlike the world host, because the run frames could not be
  // missed otherwise.
  load(model, archive("root.ar", description("ignore=\"run\"", children), {cube}, {"--frames", "198"}),
       allStatesWeUse, false);
  // Frames 40 to 45 are the run state. Frames 0 and 46 lie on other states, where both children
  // still contribute and are joined in a ComposedFrame.
  for (int i = 40; i < 46; ++i) EXPECT_EQ(model.getFrame(i), nullptr) << i;
  EXPECT_NE(dynamic_cast<ComposedFrame*>(model.getFrame(0)), nullptr);
  EXPECT_NE(dynamic_cast<ComposedFrame*>(model.getFrame(46)), nullptr);
}

TEST_F(ModelArchive, IgnoreOnAChildRemovesAStateForThatChildOnly) {
  std::string children =
      "<md2 model=\"box.md2\" texture=\"box.png\" ignore=\"run\"/><scheme model=\"cube.scm\"/>";
  std::string cube = member("cube.scm", "(define size '(1 9 1)) (define (draw s r) #t)");
  Model model;
  load(model, archive("child.ar", description("", children), {cube}, {"--frames", "198"}),
       allStatesWeUse, false);
  // Only the box leaves out its run frames, so the scheme child stands alone there. One
  // contribution is kept as a plain DisplayListFrame and not wrapped in a ComposedFrame.
  for (int i = 40; i < 46; ++i) EXPECT_NE(dynamic_cast<DisplayListFrame*>(model.getFrame(i)), nullptr) << i;
  EXPECT_NE(dynamic_cast<ComposedFrame*>(model.getFrame(0)), nullptr);
}

TEST_F(ModelArchive, AnIgnoreValueThatIsNoPlainStateNameOnlyWarns) {
  // This file comes into being only if a value below is run as a program, which is how the test
  // would notice it.
  std::string marker = directory.path("marker");
  // Only one known state name, in its exact spelling, counts. Wrong case, two names, a name with
  // something added and whole expressions are all turned down. The value beginning "stand)" starts
  // like a good one and closes a bracket early, so checking the beginning alone would not do.
  const std::string values[] = {
      "nosuch",
      "Stand",
      "stand run",
      "run-state",
      "(system &quot;touch " + marker + "&quot;)",
      "stand) (system &quot;touch " + marker + "&quot;",
      "",
  };
  for (const std::string& value : values) {
    SCOPED_TRACE(value);
    Model model;
    std::string errors =
        load(model, archive("ignore.ar", description("ignore=\"" + value + "\"", boxChild)));
    // Exactly one warning and nothing more, and the load itself goes on.
    EXPECT_EQ(errors, "WARNING: error in the archive description file\n");
    EXPECT_EQ(model.getFirstFrameIndex(), 0) << "the mask is unchanged by the attribute";
    EXPECT_FALSE(fixtures::exists(marker));
  }
}

TEST_F(ModelArchive, IgnoringTheOnlyStateLoadedLeavesTheModelEmpty) {
  Model model;
  // The mask asks for stand only and the attribute takes it away, so nothing is left to load. That
  // is no error: the model stays empty, without a message.
  EXPECT_EQ(load(model, archive("stand.ar", description("ignore=\"stand\"", boxChild))), "");
  // framesNo, one past the last index, is the answer when there is no frame at all. Check for it
  // before using the index.
  EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
}

TEST_F(ModelArchive, NestedArchivesLoadIntoTheSameModel) {
  // The inner box is 7 high and the outer one 4. Both fill frame 0 of the one model, so the frame
  // is composed and the size is that of the taller box.
  std::string inner = archive("inner.ar", description("", boxChild), {}, {"--height", "7"});
  std::string outer = archive("outer.ar", description("", std::string(boxChild) + "<archive archive=\"inner.ar\"/>"),
                              {"inner.ar=" + inner});
  Model model;
  load(model, outer);
  EXPECT_NE(dynamic_cast<ComposedFrame*>(model.getFrame(0)), nullptr);
  EXPECT_NEAR(model.getSize().dy, 7, 1e-3);
}

TEST_F(ModelArchive, AFailingNestedArchiveFailsTheOuterLoadWithItsName) {
  std::string broken = member("broken.ar", "not an archive");
  std::string outer = archive("outer.ar", description("", "<archive archive=\"broken.ar\"/>"), {broken});
  Model model;
  try {
    load(model, outer);
    ADD_FAILURE() << "loaded";
  } catch (FileLoadException const& exception) {
    // Only the last part of the name is compared, as the directory in front of it is not part of
    // what the test promises.
    EXPECT_EQ(exception.fileName.substr(exception.fileName.rfind('/') + 1), "broken.ar");
  }
}

TEST_F(ModelArchive, ChildrenOfAnotherKindFailTheLoadWithoutAMessage) {
  // An unknown element and bare text. Unlike a broken nested archive, the failure names the
  // archive that holds the description.
  for (const char* children : {"<texture file=\"box.png\"/>", "some text"}) {
    SCOPED_TRACE(children);
    std::string outer = archive("kind.ar", description("", children));
    Model model;
    testing::internal::CaptureStderr();
    try {
      model.loadArchive(outer, "", standState, true, true);
      ADD_FAILURE() << "loaded";
    } catch (FileLoadException const& exception) {
      EXPECT_EQ(exception.fileName, outer);
    }
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  }
}

TEST_F(ModelArchive, AMissingRequiredAttributeReachesTheCaller) {
  Model model;
  // The texture is missing. The exception comes from the XML layer and is not turned into a
  // FileLoadException, so a caller has to expect it as well.
  EXPECT_THROW(load(model, archive("attribute.ar", description("", "<md2 model=\"box.md2\"/>"))),
               scheme::XMLUnboundAttributeException);
}

TEST_F(ModelArchive, AMissingDescriptionOrArchiveIsAFileLoadFailure) {
  // A sound archive without an archive.xml, to be told apart from one that cannot be opened: the
  // two failures throw the same type and differ in their message.
  std::string noDescription = fixtures::makeArchive(directory.path("empty.ar"), {member("x.txt", "x")});
  Model model;
  testing::internal::CaptureStderr();
  EXPECT_THROW(model.loadArchive(noDescription, "", standState, true, true), FileLoadException);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Model::loadArchive() could not read the XML file\n"),
            std::string::npos);
  testing::internal::CaptureStderr();
  EXPECT_THROW(model.loadArchive(directory.path("missing.ar"), "", standState, true, true), FileLoadException);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Model::loadArchive() could not access the archive file\n");
}

// Names in archive.xml are plain members of the archive.
TEST_F(ModelArchive, NamesOutsideTheArchiveAreRefused) {
  // These files really exist, so a refusal cannot be explained by a missing file.
  std::string outside = directory.path("outside.md2");
  fixtures::makeMD2(outside);
  fixtures::makePNG(directory.path("outside.png"));
  // Covers each way to name a model file, a texture, a scheme and a nested archive. "./box.md2" is
  // refused although it would lead to a real member: a name must be the member's own, with no path
  // in it.
  const std::string children[] = {
      "<md2 model=\"" + outside + "\" texture=\"box.png\"/>",
      "<md2 model=\"box.md2\" texture=\"" + directory.path("outside.png") + "\"/>",
      "<md2 model=\"../outside.md2\" texture=\"box.png\"/>",
      "<md2 model=\"./box.md2\" texture=\"box.png\"/>",
      "<scheme model=\"/etc/passwd\"/>",
      "<archive archive=\"..\"/>",
      "<archive archive=\".\"/>",
      "<archive archive=\"\"/>",
  };
  for (const std::string& child : children) {
    SCOPED_TRACE(child);
    std::string outer = archive("hostile.ar", description("", child));
    Model model;
    testing::internal::CaptureStderr();
    EXPECT_THROW(model.loadArchive(outer, "", standState, true, true), FileLoadException);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("is not a member of"), std::string::npos);
    // A refused load leaves no frame behind in the model.
    EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  }
}

TEST_F(ModelArchive, AnArchiveThatNestsItselfStops) {
  // Here a plain directory stands in for an archive. Its member "again" is a link to the directory
  // itself, so each level finds the same description again and only the depth limit ends the load.
  std::string self = directory.path("self");
  mkdir(self.c_str(), 0700);
  fixtures::writeFile(self + "/archive.xml", description("", "<archive archive=\"again\"/>"));
  ASSERT_EQ(symlink(".", (self + "/again").c_str()), 0);
  Model model;
  testing::internal::CaptureStderr();
  EXPECT_THROW(model.loadArchive(self, "", standState, true, true), FileLoadException);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("archives nested too deep"), std::string::npos);
}

TEST_F(ModelArchive, NestingIsLimitedToEightLevels) {
  // level0.ar holds the box; level k holds level k - 1.
  std::string inner = archive("level0.ar", description("", boxChild));
  // One description serves all levels, because each archive calls the one inside it inner.ar.
  std::string nestedXml = file("nested.xml", description("", "<archive archive=\"inner.ar\"/>"));
  std::vector<std::string> levels{inner};
  for (int level = 1; level <= 9; ++level)
    levels.push_back(fixtures::makeArchive(directory.path("level" + std::to_string(level) + ".ar"),
                                           {"archive.xml=" + nestedXml, "inner.ar=" + levels.back()}));
  Model deepEnough;
  // Level 8 opens eight archives below itself and still loads, with the innermost box giving the
  // height of 4. Level 9 is one too many.
  load(deepEnough, levels[8]);
  EXPECT_NEAR(deepEnough.getSize().dy, 4, 1e-4);
  Model tooDeep;
  testing::internal::CaptureStderr();
  EXPECT_THROW(tooDeep.loadArchive(levels[9], "", standState, true, true), FileLoadException);
  EXPECT_NE(testing::internal::GetCapturedStderr().find("archives nested too deep"), std::string::npos);
}

// A few kilobytes of description may ask for much; each bound refuses the
// load before the archives it would unpack are unpacked.
TEST_F(ModelArchive, ALoadIsBoundedByWhatItAsksForNotOnlyByItsSize) {
  // The crowded archive is put together by hand, as its exact number of members matters.
  std::string const box = member("box.md2", fixtures::readFile(fixtures::makeMD2(directory.path("made.md2"))));
  std::string const png = "box.png=" + fixtures::makePNG(directory.path("made.png"));
  std::vector<std::string> manyMembers{"archive.xml=" + file("plain.xml", description("", boxChild)), box, png};
  // With archive.xml, the box and its texture this makes 259 members, over the limit of 256. The
  // description asks for one box only, so the members alone cause the refusal.
  for (int i = 0; i < 256; ++i) manyMembers.push_back(member("m" + std::to_string(i), "x"));
  std::string const crowded = fixtures::makeArchive(directory.path("crowded.ar"), manyMembers);

  std::string const inner = archive("inner.ar", description("", boxChild));
  std::string listedOften;
  // The same archive 33 times, one over the limit of 32. Repeats count each time, because each
  // listing would be unpacked again.
  for (int i = 0; i < 33; ++i) listedOften += "<archive archive=\"inner.ar\"/>";
  std::string const often =
      fixtures::makeArchive(directory.path("often.ar"), {"archive.xml=" + file("often.xml", description("", listedOften)),
                                                         "inner.ar=" + inner});
  std::string manyFiles;
  // 65 boxes against a limit of 64 model files, though they all name the same small file.
  for (int i = 0; i < 65; ++i) manyFiles += boxChild;
  std::string const files = archive("files.ar", description("", manyFiles));

  const struct {
    std::string archive;
    std::string bound;
  } loads[] = {
      {crowded, "an archive of more than 256 members"},
      {often, "more than 32 archives"},
      {files, "more than 64 model files"},
  };
  for (auto const& refused : loads) {
    SCOPED_TRACE(refused.bound);
    Model model;
    try {
      load(model, refused.archive);
      ADD_FAILURE() << "loaded";
    } catch (ModelLoadRefusedException const& refusal) {
      // The text tells which bound was hit, so that a case stopped by another bound than its own
      // does not pass.
      EXPECT_EQ(refusal.bound, refused.bound);
    }
    EXPECT_EQ(model.getFirstFrameIndex(), Model::framesNo);
  }
  Model model;
  // Two listings of the same box are within the bounds, so repetition alone is no reason to
  // refuse. They lie on each other and the height stays 4.
  load(model, archive("bounded.ar", description("", boxChild + std::string(boxChild))));
  EXPECT_NEAR(model.getSize().dy, 4, 1e-4);
}

// Its members would be files of this machine, named by the archive.
TEST_F(ModelArchive, AThinArchiveIsNoModelArchive) {
  // The first line marks a thin ar archive, which holds the names of its members' files and not
  // their contents. The second is a member's header, with mode 644 and a size of 10, laid out in
  // the fixed columns of the format.
  std::string const thin = file("thin.ar", "!<thin>\n/etc/passwd/    0           0     0     644     10        `\n");
  Model model;
  testing::internal::CaptureStderr();
  EXPECT_THROW(model.loadArchive(thin, "", standState, true, true), FileLoadException);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Model::loadArchive() could not access the archive file\n");
}

TEST_F(ModelArchive, AModelArchiveIsNeverWrittenBack) {
  std::string archiveName = archive("box.ar", description("", boxChild));
  // The bytes are compared, not the time stamp, so any change to the archive by unpacking or
  // closing it would show.
  std::string before = fixtures::readFile(archiveName);
  Model model;
  load(model, archiveName);
  EXPECT_EQ(fixtures::readFile(archiveName), before);
}

TEST_F(ModelArchive, TheIconIsCopiedOnlyFromAMember) {
  std::string iconPath = directory.path("icon-copy.png");
  struct {
    const char* icon;
    bool copied;
  } cases[] = {{"box.png", true}, {"../box.png", false}, {"missing.png", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.icon);
    // Removes the copy from the case before, which would otherwise pass for a fresh one.
    unlink(iconPath.c_str());
    std::string archiveName = archive("icon.ar", description(std::string("icon=\"") + c.icon + "\"", boxChild));
    Model model;
    testing::internal::CaptureStderr();
    // An icon that cannot be copied costs only a message: loadArchive() must not throw in any of
    // the three cases, and the model is loaded without the icon.
    model.loadArchive(archiveName, iconPath, standState, true, true);
    std::string errors = testing::internal::GetCapturedStderr();
    EXPECT_EQ(fixtures::exists(iconPath), c.copied);
    EXPECT_EQ(errors.find("could not create the icon") != std::string::npos, !c.copied) << errors;
  }
}

}  // namespace
