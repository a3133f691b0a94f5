/*
 * Reads the world description into plain records and then builds the running world from them. The
 * MetaData constructor parses the file, fills in the world's attributes, types, roles and initial
 * objects, and ends with prepareServerSideMetaDataDataStructures, which creates the live
 * counterparts and runs the utility script. Type ids come from one shared counter, so the order of
 * loading decides them. A missing attribute or a bad number is raised as an exception, whereas an
 * unknown element in a type or role, an unknown command type or a model archive that cannot be
 * loaded ends the process.
 */
#include "MetaData.h"

#include "Model.h"
#include "Object.h"
#include "Role.h"
#include "World.h"
#include "XML.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>

namespace metadata {

// Raised before each use, so the first id is 0. The constructor loads the world first, then light
// and camera, so in the first description read they get 0, 1 and 2, and the described types follow
// from 3.
int lastUsedTypeId = -1;

namespace {

// The description as XML or else as S-expression text. XML text read as
// S-expression text gives no list but a symbol: the text was meant as XML,
// and the XML error, with its line, is the one to report.
scheme::XMLPhrase readDescription(std::string const& fileName) {
  try {
    return parseRealXMLFile(fileName);
  } catch (XMLParseErrorException const& asXML) {
    scheme::XMLPhrase tree = parseSExpressionFile(fileName);
    if (!tree.isCons()) throw asXML;
    return tree;
  }
}

// Runs `build`, naming `place` in the Scheme error that it raises.
template <class Build> void namingPlace(std::string const& place, Build&& build) {
  try {
    build();
  } catch (scheme::SchemeException const& error) {
    throw DescriptionSchemeException(place, error);
  }
}

// Calls `visit` with every child of `element`, in document order; a child
// that is not an element makes the description unusable.
template <class Visit> void forEachChildElement(scheme::XMLPhrase element, Visit visit) {
  for (scheme::SExpression children = element.getIncludedObjects(); !children.isEOL();
       children = scheme::cdr(children)) {
    scheme::XMLPhrase child(scheme::car(children));
    if (!child.isElement()) throw scheme::XMLNotAnElementException();
    visit(child);
  }
}

std::string lowerCase(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  return text;
}

// The attribute's value; an absent one is named in the description error.
std::string required(scheme::XMLPhrase element, char const* attribute) {
  try {
    return element.getAttribute(attribute);
  } catch (scheme::XMLUnboundAttributeException const&) {
    throw DescriptionErrorException("the element " + element.tagName() + " lacks the attribute " + attribute);
  }
}

// Ends the process on the spot: unlike a DescriptionErrorException, this cannot be caught by a
// caller.
[[noreturn]] void fatal(char const* line) {
  std::cerr << line;
  std::exit(1);
}

}  // namespace

// For "12.5m" sscanf answers 2 and for "12.5" it answers 1, and both give 12.5. For "m" it answers
// 0 and for an empty text EOF, which is negative, so both are refused. The finiteness test is
// needed because %f also accepts "inf" and "nan".
float readNumber(std::string const& text, std::string const& what) {
  float value = 0;
  char ignored;
  // "%f" skips leading blanks and takes the longest leading number.
  if (std::sscanf(text.c_str(), "%f%c", &value, &ignored) < 1 || !std::isfinite(value))
    throw DescriptionErrorException("the " + what + " \"" + text + "\" is not a number");
  return value;
}

scheme::SExpression commandTypeToSymbol(CommandType t) {
  switch (t) {
    case nullaryCommandType: return scheme::makeSymbol("nullary");
    case slowToggleCommandType: return scheme::makeSymbol("slow-toggle");
    case fastToggleCommandType: return scheme::makeSymbol("fast-toggle");
    case stringCommandType: return scheme::makeSymbol("string");
  }
  fatal("FATAL: commandTypeToSymbol(): t is not a CommandType\n");
}

CommandType symbolToCommandType(scheme::SExpression t) {
  // The order must match the values of CommandType, because the index found is cast to it:
  // "fast-toggle" at index 2 becomes fastToggleCommandType.
  char const* names[] = {"nullary", "slow-toggle", "fast-toggle", "string"};
  for (int i = 0; i < 4; ++i)
    if (t == scheme::SExpression(names[i])) return CommandType(i);
  fatal("FATAL: symbolToCommandType(): syntax error in t\n");
}

scheme::SExpression Command::toSExpression() const {
  return scheme::list(scheme::makeSymbol(name), scheme::makeString(prettyName),
                      commandTypeToSymbol(type));
}

scheme::SExpression Role::getCommandsAsAnSExpression() const {
  // The commands are stored in reverse and cons puts each one in front, which reverses them again:
  // a, b, c in the document are held as c, b, a and come out as (a b c).
  scheme::SExpression result = scheme::eol;
  for (Command const& command : commands)
    if (command.name != "start" && command.name != "disconnect")
      result = scheme::cons(command.toSExpression(), result);
  return result;
}

MetaData::MetaData(const std::string& metaDataFileName) {
  // Numbering starts at 1 because 0 is given to the world object below. Being static, it runs on
  // if a second description is read.
  static int objectId = 1;
  scheme::XMLPhrase root = readDescription(metaDataFileName);
  name = required(root, "name");
  prettyName = required(root, "prettyName");
  utilityScript = required(root, "utilityScript");
  godPassword = required(root, "godPassword");

  scheme::XMLPhrase world = root.getIncludedObject("world");
  forwardTextureFileName = required(world, "forwardTextureFile");
  backTextureFileName = required(world, "backTextureFile");
  leftTextureFileName = required(world, "leftTextureFile");
  rightTextureFileName = required(world, "rightTextureFile");
  bottomTextureFileName = required(world, "bottomTextureFile");
  topTextureFileName = required(world, "topTextureFile");
  worldWidth = readNumber(required(world, "width"), "world width");
  worldHeight = readNumber(required(world, "height"), "world height");
  worldDepth = readNumber(required(world, "depth"), "world depth");

  // The world's width, height and depth must have been read by now, as loadType copies them into
  // the size of the world type.
  types.push_front(loadType(world, true));
  ObjectInstance worldObject;
  worldObject.id = 0;
  worldObject.type = "world-type";
  // The world stays first in the list so that it is also built first. The live objects take their
  // ids from a counter of their own that starts at 0, and id 0 is treated there as the world.
  objectInstances.push_back(worldObject);

  Type light;
  light.name = "light";
  light.id = ++lastUsedTypeId;
  light.scale = 1.0f;
  // The value is Scheme text that is evaluated for each new light, hence the quote: without it, (1
  // 1 1) would be taken as a call of the procedure 1.
  light.initialStateProperties.push_back(Property("color", "'(1 1 1)"));
  types.push_back(light);

  Type camera;
  camera.name = "camera";
  camera.id = ++lastUsedTypeId;
  camera.scale = 1.0f;
  types.push_back(camera);

  // The types are loaded before the roles element is looked up.
  forEachChildElement(root.getIncludedObject("types"),
                      [&](scheme::XMLPhrase type) { types.push_back(loadType(type, false)); });
  forEachChildElement(root.getIncludedObject("roles"),
                      [&](scheme::XMLPhrase role) { roles.push_front(loadRole(role)); });

  forEachChildElement(world, [&](scheme::XMLPhrase child) {
    // The world's properties and slots were already taken by loadType, which in turn passes over
    // the typeinstance elements.
    if (child.tagName() != "typeinstance") return;
    ObjectInstance instance;
    instance.id = objectId++;
    instance.type = required(child, "type") + "-type";
    // The description gives degrees, and the records hold radians: 90 becomes about 1.5708.
    instance.orientation =
        float(readNumber(required(child, "orientation"), "orientation") * 0.017453292519943295);
    instance.position.x = readNumber(required(child, "x"), "x coordinate");
    instance.position.y = readNumber(required(child, "y"), "y coordinate");
    instance.position.z = readNumber(required(child, "z"), "z coordinate");
    std::cerr << "The object " << instance.id << " has type " << instance.type << "\n";
    objectInstances.push_back(instance);
  });

  prepareServerSideMetaDataDataStructures();
}

Type MetaData::loadType(scheme::XMLPhrase type, bool world) const {
  Type result;
  result.id = ++lastUsedTypeId;
  if (!world) {
    result.name = required(type, "name");
    result.modelFileName = required(type, "modelFile");
    result.scale = readNumber(required(type, "scale"), "scale of the type " + result.name);
    try {
      Model model;
      // The archive is loaded here just to learn the type's size; the model is dropped at the end
      // of the block. An archive that cannot be loaded ends the process, while faulty contents are
      // raised as a description error that names the archive.
      model.loadArchive(result.modelFileName, "", standState, true, true);
      model.setScale(result.scale);
      result.size = model.getSize();
    } catch (FileLoadException const& e) {
      std::cerr << "FATAL: the model archive " << result.modelFileName << " of the type " << result.name
                << " cannot be loaded: " << e.what() << "\n";
      std::exit(1);
    } catch (scheme::SchemeException const&) {
      throw DescriptionErrorException("a Scheme model file of the model archive " + result.modelFileName +
                                      " gives a size that is no list of three numbers");
    } catch (scheme::XMLUnboundAttributeException const&) {
      // The model archive's own description is at fault, not data.xml.
      throw DescriptionErrorException("an element of the description of the model archive " +
                                      result.modelFileName + " lacks a required attribute");
    } catch (XMLParseErrorException const&) {
      throw DescriptionErrorException("the description of the model archive " + result.modelFileName +
                                      " cannot be parsed");
    }
  } else {
    result.name = "world";
    result.scale = 0;
    result.size = TemplateVector<float>(worldWidth, worldHeight, worldDepth);
  }
  // Adding at the front means that the later readers of these lists meet the last element first.
  // Of two slots for one event, the first in the document is therefore installed last and is the
  // one that stays.
  forEachChildElement(type, [&](scheme::XMLPhrase child) {
    std::string tag = child.tagName();
    if (tag == "property")
      result.initialStateProperties.push_front(Property(required(child, "name"), required(child, "value")));
    else if (tag == "slot")
      result.slots.push_front(Slot(required(child, "name"), required(child, "value")));
    else if (!world)
      fatal("Syntax error in the XML file\n");
  });
  return result;
}

Role MetaData::loadRole(scheme::XMLPhrase role) const {
  Role result;
  result.name = required(role, "name");
  result.prettyName = required(role, "prettyName");
  forEachChildElement(role, [&](scheme::XMLPhrase child) {
    std::string tag = child.tagName();
    if (tag == "property") {
      result.initialStateProperties.push_front(Property(required(child, "name"), required(child, "value")));
    } else if (tag == "command") {
      Command command;
      command.name = required(child, "name");
      command.prettyName = child.isAttributeSet("prettyName") ? required(child, "prettyName") : command.name;
      command.procedure = required(child, "value");
      // Reading this text as Scheme may raise an error, which then names the role. A text that
      // reads well but is none of the four type names ends the process in symbolToCommandType.
      std::string const type = required(child, "type");
      namingPlace("the role " + result.name,
                  [&] { command.type = symbolToCommandType(scheme::SExpression(type)); });
      result.commands.push_front(command);
    } else {
      fatal("Error in the XML file\n");
    }
  });
  return result;
}

namespace {

// The name of an initial object's type, as the description gives it.
std::string typeName(ObjectInstance const& instance) {
  // Relies on the suffix that each instance's type carries: "ball-type" has 9 characters, 5 of
  // them the suffix, which leaves "ball".
  return instance.type.substr(0, instance.type.size() - std::string("-type").size());
}

// The line that names an initial object outside the world box, beside the
// box's size; the initial objects are numbered from 1 in document order.
std::string outsideTheWorldBox(ObjectInstance const& instance, TemplateVector<float> const& box) {
  // %g keeps six significant digits and drops trailing zeros, so 12.50 is shown as 12.5, and any
  // float fits in the buffer.
  auto number = [](float value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return std::string(text);
  };
  TemplatePoint<float> const& p = instance.position;
  return "the typeinstance number " + std::to_string(instance.id) + " of the world element (type " +
         typeName(instance) + ") lies outside the world box: its position (" + number(p.x) + ", " + number(p.y) +
         ", " + number(p.z) + ") is not within 0 <= x < " + number(box.dx) + ", 0 <= y < " + number(box.dy) +
         ", 0 <= z < " + number(box.dz);
}

}  // namespace

// The order matters. An object cannot be constructed while there is no world, and each initial
// object finds its type through a Scheme variable that the ObjectType constructor defines. The
// utility script comes last, so it can use the types and the initial objects.
void MetaData::prepareServerSideMetaDataDataStructures() {
  new World(worldWidth, worldHeight, worldDepth);
  for (Role& role : roles) namingPlace("the role " + role.name, [&] { new RoleType(role); });
  for (Type& type : types) namingPlace("the type " + type.name, [&] { new ObjectType(type); });
  for (ObjectInstance const& instance : objectInstances) {
    std::string variable = lowerCase(instance.type);
    // A failed (start) is reported by the object itself; a failed initial
    // state property makes no object and leaves the description unusable.
    namingPlace("the initial object " + std::to_string(instance.id) + " of the type " + typeName(instance), [&] {
      scheme::SExpression value = scheme::eval(scheme::makeSymbol(variable));
      if (!scheme::isAnInstanceOf<::ObjectType>(value))
        throw DescriptionErrorException(variable + " is not an object type");
      auto& objectType = dynamic_cast<::ObjectType&>(value.toSmobbable());
      try {
        // The result is not kept because the object enters itself in the id map and protects
        // itself from the collector. The leading colons choose the live class over the record of
        // the same name in this namespace.
        new ::ObjectInstance(objectType, instance.position, instance.orientation);
      } catch (PositionOutOfWorldException const&) {
        throw DescriptionErrorException(
            outsideTheWorldBox(instance, TemplateVector<float>(worldWidth, worldHeight, worldDepth)));
      }
    });
  }
  // Without a script nothing is written or evaluated, so a stuff.scm left by an earlier run is not
  // executed.
  if (utilityScript.empty()) return;
  {
    std::ofstream script("stuff.scm", std::ios::binary | std::ios::trunc);
    script.write(utilityScript.data(), std::streamsize(utilityScript.size()));
    // Closing flushes the buffer, so the check that follows also catches a failure that shows up
    // only then, such as a full disk. It also makes the file complete before evalFile reads it.
    script.close();
    if (!script) throw DescriptionErrorException("stuff.scm cannot be written");
  }
  scheme::evalFile("stuff.scm");
}

std::string MetaData::takeGodPassword() {
  std::string password = godPassword;
  // Overwritten before clearing, since clear sets the length and need not touch the characters. A
  // second call gives an empty string.
  std::fill(godPassword.begin(), godPassword.end(), '\0');
  godPassword.clear();
  return password;
}

}  // namespace metadata
