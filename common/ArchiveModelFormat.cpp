// Model::loadArchive: a model archive (an `ar` archive or a directory)
// whose archive.xml names the model files to load into one model:
//
//   <model icon="icon.png" scale="0.5" ignore="run">
//     <md2 model="body.md2" texture="body.png" ignore="jump"/>
//     <scheme model="halo.scm"/>
//     <archive archive="weapon.ar"/>
//   </model>
//
// The description may also be written as its S-expression. Every name in it
// must be a plain member of the archive: the archive comes from the world
// host and must not reach other files of this machine.
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Archive.h"
#include "Filesystem.h"
#include "Model.h"
#include "Scheme.h"
#include "SchemeModelFormat.h"
#include "XML.h"

namespace {

// Deep enough for a body holding a weapon holding a gem; a description that
// nests itself stops here.
const int deepestNestedArchive = 8;

// Thrown inside filterStates for a value that is not a state name.
class NotAStateNameException : public std::exception {};

// A state name is one word of lower-case letters and digits ("stand",
// "death3"); its value is the variable named after it with "-state".
bool isAPlainStateName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))) return false;
  return true;
}

int filterStates(int unfilteredUsedStates, scheme::SExpression attributes) {
  int mask = unfilteredUsedStates;
  try {
    for (scheme::SExpression rest = attributes; !rest.isEOL(); rest = scheme::cdr(rest)) {
      scheme::SExpression attribute = scheme::car(rest);
      if (!scheme::car(attribute).isSymbol() || scheme::car(attribute).toSymbol() != "ignore")
        continue;
      std::string name = scheme::cadr(attribute).toString();
      if (!isAPlainStateName(name)) throw NotAStateNameException();
      scheme::SExpression value = scheme::eval(scheme::makeSymbol(name + "-state"));
      if (!value.isInt()) throw NotAStateNameException();
      mask &= ~value.toInt();
    }
  } catch (std::exception const&) {
    std::fprintf(stderr, "WARNING: error in the archive description file\n");
  }
  return mask;
}

std::string memberName(scheme::XMLPhrase const& element, const std::string& attribute,
                       const std::string& archiveFileName) {
  std::string name = element.getAttribute(attribute);
  if (!isAPlainMemberName(name)) {
    std::fprintf(stderr, "Model::loadArchive(): WARNING: \"%s\" is not a member of %s\n",
                 name.c_str(), archiveFileName.c_str());
    throw FileLoadException(archiveFileName);
  }
  return name;
}

// The archive's directory is the working directory while the children
// load (their readers take names relative to it); the caller's comes back
// on every way out.
class WorkingDirectoryChange {
public:
  WorkingDirectoryChange(const std::string& directory, const std::string& previous_,
                         const std::string& archiveFileName)
      : previous(previous_) {
    if (chdir(directory.c_str()) != 0) throw FileLoadException(archiveFileName);
  }
  WorkingDirectoryChange(const WorkingDirectoryChange&) = delete;
  WorkingDirectoryChange& operator=(const WorkingDirectoryChange&) = delete;
  ~WorkingDirectoryChange() {
    if (chdir(previous.c_str()) != 0)
      std::fprintf(stderr, "Model::loadArchive(): WARNING: could not go back to %s\n",
                   previous.c_str());
  }

private:
  std::string previous;
};

}  // namespace

void Model::loadArchive(const std::string& archiveFileName, const std::string& iconPathName,
                        int unfilteredUsedStates, bool onlyFirstFrame, bool serverSide) {
  ModelCodeBudget budget;
  loadArchiveNested(archiveFileName, iconPathName, unfilteredUsedStates, onlyFirstFrame, serverSide, 0);
}

void Model::loadArchiveNested(const std::string& archiveFileName, const std::string& iconPathName,
                              int unfilteredUsedStates, bool onlyFirstFrame, bool serverSide,
                              int depth) {
  if (depth > deepestNestedArchive) {
    std::fprintf(stderr, "Model::loadArchive(): WARNING: archives nested too deep in %s\n",
                 archiveFileName.c_str());
    throw FileLoadException(archiveFileName);
  }
  std::unique_ptr<Archive> archive;
  try {
    archive = std::make_unique<Archive>(archiveFileName, false, Archive::readOnly);
  } catch (ArchiveFileException const&) {
    std::fprintf(stderr, "Model::loadArchive() could not access the archive file\n");
    throw FileLoadException(archiveFileName);
  }
  const std::string directory = archive->getTemporaryDirectoryName();

  scheme::XMLPhrase description(scheme::eol);
  try {
    description = parseXMLFile(directory + pathSeparator + "archive.xml");
  } catch (XMLFileErrorException const&) {
    archive.reset();
    std::fprintf(stderr, "Model::loadArchive() could not read the XML file\n");
    throw FileLoadException(archiveFileName);
  }
  if (!description.isElement()) throw FileLoadException(archiveFileName);

  int usedStates = filterStates(unfilteredUsedStates, description.getAttributes());

  if (description.isAttributeSet("icon") && !iconPathName.empty()) {
    std::string icon = description.getAttribute("icon");
    if (!isAPlainMemberName(icon) || !copyFile(directory + pathSeparator + icon, iconPathName))
      std::fprintf(stderr, "Model::loadArchive(): WARNING: could not create the icon %s\n",
                   iconPathName.c_str());
  }

  {
    WorkingDirectoryChange change(directory, archive->getPreviousWorkingDirectoryName(),
                                  archiveFileName);
    for (scheme::SExpression rest = description.getIncludedObjects(); !rest.isEOL();
         rest = scheme::cdr(rest)) {
      scheme::XMLPhrase child(scheme::car(rest));
      if (child.isElement("md2")) {
        int childStates = filterStates(usedStates, child.getAttributes());
        std::string model = memberName(child, "model", archiveFileName);
        std::string texture = memberName(child, "texture", archiveFileName);
        loadMD2(model, texture, childStates, onlyFirstFrame, serverSide);
      } else if (child.isElement("scheme")) {
        int childStates = filterStates(usedStates, child.getAttributes());
        loadScheme(memberName(child, "model", archiveFileName), childStates, onlyFirstFrame,
                   serverSide);
      } else if (child.isElement("archive")) {
        int childStates = filterStates(usedStates, child.getAttributes());
        loadArchiveNested(memberName(child, "archive", archiveFileName), "", childStates,
                          onlyFirstFrame, serverSide, depth + 1);
      } else {
        throw FileLoadException(archiveFileName);
      }
    }
  }

  if (description.isAttributeSet("scale")) {
    std::string text = description.getAttribute("scale");
    char* end = nullptr;
    float uniformScale = std::strtof(text.c_str(), &end);
    // A text without a number, or a number that is no size, leaves the scale.
    if (end != text.c_str() && std::isfinite(uniformScale)) setScale(uniformScale);
  }
  archive->close();
}
