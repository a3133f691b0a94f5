// Model archives: an `ar` archive (or a directory) whose archive.xml names
// the model files to load into one model:
//
//   <model icon="icon.png" scale="0.5" ignore="run">
//     <md2 model="body.md2" texture="body.png" ignore="jump"/>
//     <scheme model="halo.scm"/>
//     <archive archive="weapon.ar"/>
//   </model>
//
// The description may also be written as its S-expression. Every name in it
// must be a plain member of the archive: the archive comes from the world
// host and must not reach other files of this machine. Opening unpacks the
// archive and every archive nested in it; loading reads the model files,
// which are found in their archive's directory by their full names (the
// working directory stays as it is).
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "Filesystem.h"
#include "ModelLoad.h"
#include "Scheme.h"
#include "XML.h"

using namespace modelbounds;

namespace {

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
      if (!scheme::car(attribute).isSymbol() || scheme::car(attribute).toSymbol() != "ignore") continue;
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

// The full name of the member that `attribute` names.
std::string member(scheme::XMLPhrase const& element, const std::string& attribute, OpenedModelArchive const& opened,
                   const std::string& archiveFileName) {
  std::string name = element.getAttribute(attribute);
  if (!isAPlainMemberName(name)) {
    std::fprintf(stderr, "Model::loadArchive(): WARNING: \"%s\" is not a member of %s\n", name.c_str(),
                 archiveFileName.c_str());
    throw FileLoadException(archiveFileName, "\"" + name + "\" is not a member of " + archiveFileName);
  }
  return memberOf(opened.directory, name);
}

// Unpacks the archive, once its headers show it within the load's bounds.
std::unique_ptr<Archive> unpack(const std::string& archiveFileName, ModelLoadAccount& account,
                                const std::string& temporaryParent) {
  if (!isAnExistingDirectory(archiveFileName)) {
    std::optional<ArchiveContents> contents = readArchiveContents(archiveFileName, mostMembersPerArchive);
    if (!contents) {
      std::fprintf(stderr, "Model::loadArchive() could not access the archive file\n");
      throw FileLoadException(archiveFileName, "could not access the archive file " + archiveFileName);
    }
    account.chargeArchive(contents->members, contents->bytes);
  } else {
    account.chargeArchive(0, 0);
  }
  try {
    return std::make_unique<Archive>(archiveFileName, false, Archive::readOnly, temporaryParent);
  } catch (ArchiveFileException const&) {
    std::fprintf(stderr, "Model::loadArchive() could not access the archive file\n");
    throw FileLoadException(archiveFileName, "could not access the archive file " + archiveFileName);
  }
}

std::unique_ptr<OpenedModelArchive> openNested(const std::string& archiveFileName, const std::string& iconPathName,
                                               int unfilteredUsedStates, ModelLoadAccount& account,
                                               const std::string& temporaryParent, int depth) {
  if (depth > deepestNestedArchive) {
    std::fprintf(stderr, "Model::loadArchive(): WARNING: archives nested too deep in %s\n", archiveFileName.c_str());
    throw ModelLoadRefusedException(archiveFileName,
                                    "archives nested more than " + std::to_string(deepestNestedArchive) + " deep");
  }
  auto opened = std::make_unique<OpenedModelArchive>();
  opened->archive = unpack(archiveFileName, account, temporaryParent);
  opened->directory = opened->archive->getTemporaryDirectoryName();

  scheme::XMLPhrase description(scheme::eol);
  try {
    description = parseXMLFile(opened->directory + pathSeparator + "archive.xml");
  } catch (XMLFileErrorException const&) {
    std::fprintf(stderr, "Model::loadArchive() could not read the XML file\n");
    throw FileLoadException(archiveFileName, "could not read the archive.xml of " + archiveFileName);
  }
  if (!description.isElement())
    throw FileLoadException(archiveFileName, "the archive.xml of " + archiveFileName + " holds no element");

  int usedStates = filterStates(unfilteredUsedStates, description.getAttributes());

  if (description.isAttributeSet("icon") && !iconPathName.empty()) {
    std::string icon = description.getAttribute("icon");
    if (!isAPlainMemberName(icon) || !copyFile(memberOf(opened->directory, icon), iconPathName))
      std::fprintf(stderr, "Model::loadArchive(): WARNING: could not create the icon %s\n", iconPathName.c_str());
  }

  for (scheme::SExpression rest = description.getIncludedObjects(); !rest.isEOL(); rest = scheme::cdr(rest)) {
    scheme::XMLPhrase element(scheme::car(rest));
    OpenedModelArchive::Child child{OpenedModelArchive::Child::md2, 0, "", "", nullptr};
    if (element.isElement("md2")) {
      child.usedStates = filterStates(usedStates, element.getAttributes());
      child.model = member(element, "model", *opened, archiveFileName);
      child.texture = member(element, "texture", *opened, archiveFileName);
      account.chargeModelFile();
    } else if (element.isElement("scheme")) {
      child.kind = OpenedModelArchive::Child::scheme;
      child.usedStates = filterStates(usedStates, element.getAttributes());
      child.model = member(element, "model", *opened, archiveFileName);
      account.chargeModelFile();
    } else if (element.isElement("archive")) {
      child.kind = OpenedModelArchive::Child::archive;
      child.usedStates = filterStates(usedStates, element.getAttributes());
      child.nested = openNested(member(element, "archive", *opened, archiveFileName), "", child.usedStates, account,
                                temporaryParent, depth + 1);
    } else {
      throw FileLoadException(archiveFileName, "the archive.xml of " + archiveFileName + " names no model file");
    }
    opened->children.push_back(std::move(child));
  }

  if (description.isAttributeSet("scale")) {
    std::string text = description.getAttribute("scale");
    char* end = nullptr;
    float uniformScale = std::strtof(text.c_str(), &end);
    // A text without a number, or a number that is no size, leaves the scale.
    if (end != text.c_str() && std::isfinite(uniformScale)) opened->scale = uniformScale;
  }
  return opened;
}

}  // namespace

void OpenedModelArchive::listDirectories(std::vector<std::string>& into) const {
  into.push_back(directory);
  for (Child const& child : children)
    if (child.nested) child.nested->listDirectories(into);
}

std::unique_ptr<OpenedModelArchive> openModelArchive(const std::string& archiveFileName,
                                                     const std::string& iconPathName, int unfilteredUsedStates,
                                                     ModelLoadAccount& account, const std::string& temporaryParent) {
  return openNested(archiveFileName, iconPathName, unfilteredUsedStates, account, temporaryParent, 0);
}

void loadOpenedArchiveInto(ModelLoad& load, OpenedModelArchive const& opened) {
  for (OpenedModelArchive::Child const& child : opened.children) {
    switch (child.kind) {
      case OpenedModelArchive::Child::md2:
        loadMD2Into(load, child.model, child.texture, child.usedStates);
        break;
      case OpenedModelArchive::Child::scheme:
        loadSchemeInto(load, child.model, child.usedStates);
        break;
      case OpenedModelArchive::Child::archive:
        loadOpenedArchiveInto(load, *child.nested);
        break;
    }
  }
  if (opened.scale) load.record.scale = opened.scale;
}
