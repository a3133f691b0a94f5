// What the world tests share: Scheme evaluation that reports errors by key
// and message, and records for object types.
#pragma once

#include "MetaData.h"
#include "Object.h"
#include "Scheme.h"

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace worldtest {

// The value of the first datum of the text.
inline scheme::SExpression run(std::string const& code) { return scheme::eval(scheme::SExpression(code)); }

inline std::string printed(std::string const& code) { return run(code).print(); }

struct SchemeError {
  std::string key;
  std::string message;
  std::string printed;  // the whole record
};

// The key and message of the error that evaluating the text raises; none
// when it raises nothing. An error record is ((key argument ...)); the
// message is the first string among the arguments.
inline std::optional<SchemeError> errorOf(std::string const& code) {
  try {
    run(code);
  } catch (scheme::SchemeException const& error) {
    scheme::SExpression const record = scheme::car(error.exception);
    SchemeError found{scheme::car(record).toSymbol(), "", error.exception.print()};
    for (scheme::SExpression rest = scheme::cdr(record); rest.isCons(); rest = scheme::cdr(rest))
      if (scheme::car(rest).isString()) {
        found.message = scheme::car(rest).toString();
        break;
      }
    return found;
  }
  return std::nullopt;
}

// A type record as the world description loader makes it: slots and
// properties given in document order are stored in reverse.
inline metadata::Type typeRecord(std::string name, int id, TemplateVector<float> size,
                                 std::vector<std::pair<std::string, std::string>> const& slots = {},
                                 std::vector<std::pair<std::string, std::string>> const& properties = {}) {
  metadata::Type type;
  type.name = std::move(name);
  type.id = id;
  type.size = size;
  for (auto const& [eventName, procedure] : slots) type.slots.push_front(metadata::Slot(eventName, procedure));
  for (auto const& [propertyName, value] : properties)
    type.initialStateProperties.push_front(metadata::Property(propertyName, value));
  return type;
}

// The built-in types world, light and camera, and the world object.
struct BuiltInTypes {
  explicit BuiltInTypes(TemplateVector<float> worldSize,
                        std::vector<std::pair<std::string, std::string>> const& worldSlots = {})
      : world(typeRecord("world", ObjectType::worldObjectTypeId, worldSize, worldSlots)),
        light(typeRecord("light", ObjectType::lightObjectTypeId, TemplateVector<float>(0, 0, 0), {},
                         {{"color", "'(1 1 1)"}})),
        camera(typeRecord("camera", ObjectType::cameraObjectTypeId, TemplateVector<float>(0, 0, 0))) {}

  ObjectType world;
  ObjectType light;
  ObjectType camera;
};

}  // namespace worldtest
