// What one cycle created, deleted and changed, turned into the update
// message for the viewers (or, asked for the full state, the description
// of every living object for a viewer that has just connected).
#pragma once

#include <list>
#include <string>
#include <utility>
#include <vector>

class ObjectInstance;
class ObjectType;

class UpdateNotifier {
public:
  // A second instance is fatal; the one instance becomes theUpdateNotifier.
  UpdateNotifier();
  ~UpdateNotifier();
  UpdateNotifier(UpdateNotifier const&) = delete;
  UpdateNotifier& operator=(UpdateNotifier const&) = delete;

  void registerCreation(int id);
  void registerDestruction(int id, ObjectType const& type);
  void registerUpdate(int id);
  // The same for an object at hand, which spares the message a look-up.
  void registerUpdate(ObjectInstance const& object);
  void clear();

  // The text of the message, written straight from the records as the
  // interpreter would write the message's list: one part alone, several
  // inside begin, (begin) when there is nothing. The records are left as
  // they are.
  std::string makeMessageToBroadcast(bool fullState);

private:
  class MessageText;
  void makeCreatedObjects(bool fullState, MessageText& message);
  void makeDestroyedObjects(MessageText& message);
  void makeUpdatedObjects(bool fullState, MessageText& message);
  void makeOtherMessages(MessageText& message);

  std::list<int> createdObjects;                     // newest first
  std::list<std::pair<int, int>> destroyedObjects;   // (id, type id), newest first
  // An update of an object, with what the message tells of it when the
  // object was at hand: every change of those values records an update, so
  // the last such record of a cycle holds the object's state, and the
  // message needs no second walk over the objects' memory.
  struct UpdateRecord {
    explicit UpdateRecord(int id_) : id(id_) {}
    explicit UpdateRecord(ObjectInstance const& object);
    int id;
    ObjectInstance const* object = nullptr;  // nullptr: looked up when the message is made
    int typeId = 0;
    float x = 0, y = 0, z = 0, orientation = 0;
    int state = 0;
    bool visible = false;
  };
  // Calls f with the record of each living object to describe, in
  // descending id order.
  template <typename F>
  void forEachUpdate(bool fullState, F const& f);

  // Each id once after sortUpdatedObjects; a vector because every moving
  // object is recorded in every step. An object deleted since then has its
  // destruction recorded too and is skipped before its pointer is used.
  std::vector<UpdateRecord> updatedObjects;
  void sortUpdatedObjects();
};

extern UpdateNotifier* theUpdateNotifier;
