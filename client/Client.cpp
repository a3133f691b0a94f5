/*
 * Runs the viewer's cycle: take the waiting messages from the world host, do the cycle's work,
 * flush the output and wait until the time is up. A message is parsed into a Scheme list whose
 * first symbol picks a handler from baseMessages; the handler gets the rest of the list. Handlers
 * change the shared scene, such as the object and type maps, the lights, the camera and the world
 * box. A command's own errors are reported and the cycle goes on, while connection errors leave
 * the loop. The constructor enters the cache directory before any message is handled.
 */
#include "Client.h"

#include "CacheDirectory.h"
#include "ClientCompileTimeParameters.h"
#include "MessageArguments.h"
#include "Object.h"
#include "ModelRunner.h"
#include "ReportedText.h"
#include "SlidingFloat.h"
#include "StopWatch.h"
#include "WorldFileName.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <exception>
#include <set>
#include <vector>

namespace {

// The distance kept between the camera's eye and each face of the world box.
constexpr float epsilon = 0.1f;
// A tenth of a radian less than a quarter turn (about 1.5707963), so the view never points
// straight up or down.
constexpr float largestElevation = 1.4707963f;

using messages::angleArgument;
using messages::argument;
using messages::forEach;
using messages::intArgument;
using messages::realArgument;

}  // namespace

// A handler listed here receives the arguments without the keyword, so argument 0 is the first
// item after it. A keyword missing from the table is reported as an unknown opcode.
KeywordTable<Client> const Client::baseMessages = {
    {"update-objects", &Client::updateObjects},
    {"begin", &Client::beginMessages},
    {"create-objects", &Client::createObjects},
    {"destroy-objects", &Client::destroyObjects},
    {"update-lights", &Client::updateLights},
    {"create-lights", &Client::createLights},
    {"destroy-lights", &Client::destroyLights},
    {"set-object-lighting", &Client::setObjectLighting},
    {"ask-choices", &Client::askChoicesMessage},
    {"ask-console-input", &Client::askConsoleInputMessage},
    {"create-types", &Client::createTypes},
    {"your-connection-id-is", &Client::yourConnectionIdIs},
    {"your-role-is", &Client::yourRoleIs},
    {"die", &Client::die},
    {"world-size", &Client::setWorldSize},
    {"world-box-textures", &Client::setWorldBoxTextures},
    {"echo", &Client::echo},
    {"set-fixed-camera", &Client::setFixedCamera},
    {"set-follow-camera", &Client::setFollowCamera},
};

Client::Client(std::string const& serverHostName_, int serverPort_, int fileServerPort_)
    : socket(serverHostName_, serverPort_),
      theOneAndOnlyCamera(socket),
      serverHostName(serverHostName_),
      serverPort(serverPort_),
      fileServerPort(fileServerPort_) {
  // Sends to a world host that stops reading must not stop the cycle.
  socket.makeSendsNeverWait();
  socket.limitFrameLength(largestMessageLength);
  // The file port must answer now; each batch of downloads connects anew.
  connectToTheFileServer();
  clientDataDirectory = makeClientDataDirectory();
  std::fprintf(stderr, "The client data directory is %s\n", clientDataDirectory.c_str());
  // From here on a relative file name means the cache directory. Going on without the change would
  // read and write world files wherever the program was started, so a failure ends the program.
  if (chdir(clientDataDirectory.c_str()) != 0) {
    std::fprintf(stderr, "FATAL: could not chdir() to %s\n", clientDataDirectory.c_str());
    std::exit(1);
  }
  scheme::define("orvane-data-directory", scheme::eval(scheme::SExpression("(getcwd)")));
  timeQuantum = 1.0f / clientCyclesPerSecond;
  // The qualified name runs this class's own, empty version; an override in a derived class is not
  // reached from here.
  Client::updateInitiallyRequiredDataFiles();
}

Client::~Client() = default;

// Each call opens a new connection owned by the caller. Only a Scheme error is translated, into
// one about the listing; other exceptions pass through as they are.
std::unique_ptr<FileSocket> Client::connectToTheFileServer() {
  try {
    return std::make_unique<FileSocket>(serverHostName, fileServerPort);
  } catch (scheme::SchemeException const& e) {
    throw UnreadableFileListingException(reportedValue(e.exception));
  }
}

// The flush follows both the commands and the cycle's work, so that what they queued is sent
// before the wait. Finalizers run at this one point, when no command is half done. The loop ends
// only by an exception or by leaving the program.
void Client::loop() {
  for (;;) {
    executeAllPendingCommands();
    doWorkForTheCurrentCycle();
    socket.flushQueuedOutput();
    scheme::runFinalizers();
    waitForTheEndOfOurTimeQuantum();
  }
}

// The try block surrounds the whole loop, so a message that cannot be parsed or is too long ends
// the reading for this cycle, and the next cycle carries on. The text is declared outside the
// block so that the handler can still quote it.
void Client::executeAllPendingCommands() {
  std::string messageAsString;
  try {
    while (socket.hasAMessage(0)) {
      messageAsString = socket.blockingReceive();
      executeClientCommand(scheme::SExpression(messageAsString));
    }
  } catch (scheme::SchemeException const& e) {
    showErrorMessage("Failed parsing the message from server " + reportedText(messageAsString) + ": " +
                     reportedValue(e.exception));
  } catch (OversizedFrameException const& e) {
    showErrorMessage("A message of " + std::to_string(e.length) + " bytes from the world host is refused (at most " +
                     std::to_string(largestMessageLength) + " bytes are taken): " + reportedText(e.start));
  }
}

// Errors are caught for each command separately, so inside a begin message a failed command does
// not keep the following ones from running.
void Client::executeClientCommand(scheme::SExpression command) {
  try {
    std::string const keyword = scheme::car(command).toSymbol();
    if (!baseMessages.run(*this, keyword, scheme::cdr(command)))
      showErrorMessage("Unknown opcode in the client command " + reportedValue(command));
  } catch (...) {
    reportFailedCommand(command);
  }
}

// Must be called from inside a catch block: the bare throw raises the current exception again to
// sort it by type, and without one the program would terminate. The network, socket and host
// exceptions are thrown on, because no later command could work without the connection. An
// exception of a kind not listed leaves as well.
void Client::reportFailedCommand(scheme::SExpression command) {
  std::string const prefix = "Error in the command from server " + reportedValue(command) + ": ";
  try {
    throw;
  } catch (NetworkErrorException const&) {
    throw;
  } catch (CouldNotCreateSocketException const&) {
    throw;
  } catch (UnknonwHostException const&) {
    throw;
  } catch (scheme::SchemeException const& e) {
    showErrorMessage(prefix + reportedValue(e.exception));
  } catch (UnknownInstanceIdException const&) {
    showErrorMessage(prefix + "no object has this id");
  } catch (UnknownTypeIdException const&) {
    showErrorMessage(prefix + "no object type has this id");
  } catch (std::exception const& e) {
    showErrorMessage(prefix + reportedText(e.what()));
  }
}

void Client::executeClientCommands(scheme::SExpression commands) {
  forEach(commands, [&](scheme::SExpression command) { executeClientCommand(command); });
}

void Client::showErrorMessage(std::string message) { writeOnStandardError("ERROR: " + reportLine(message)); }

void Client::updateInitiallyRequiredDataFiles() {}

void Client::synchronousShowMessage(std::string const& message, float, float, float) {
  writeOnStandardError(reportLine(message));
}

// Standard error cannot take back a line, so the replacement is written as a further line and the
// colour is ignored.
void Client::synchronousReplaceLastMessage(std::string const& message, float, float, float) {
  writeOnStandardError(reportLine(message));
}

// The stopwatch is reset at the end of each call, so the elapsed time covers the whole cycle since
// the last wait. The counters are static and therefore shared by the whole program, not kept for
// each client.
void Client::waitForTheEndOfOurTimeQuantum() {
  static StopWatch stopWatch;
  static StopWatch statsStopWatch;
  static int earlyCycles = 0;
  static int lateCycles = 0;
  static int globalEarlyCycles = 0;
  static int globalLateCycles = 0;
  static constexpr int sampleLength = clientStatisticsSampleLength;

  double const elapsedSeconds = stopWatch.elapsedSeconds();
  // With a quantum of 0.02 s, a cycle that took 0.015 s waits for the rest and counts as early.
  // One that took 0.025 s counts as late and goes on at once; the lost time is not made up in
  // later cycles.
  if (timeQuantum > elapsedSeconds) {
    stopWatch.passivelyWaitUntil(timeQuantum);
    ++earlyCycles;
  } else {
    ++lateCycles;
  }
  double const sampleSeconds = statsStopWatch.elapsedSeconds();
  if (sampleSeconds >= sampleLength) {
    // The totals take in this sample before the ratios are formed. If 10 of 200 cycles were late
    // now and none of 200 before, the line says 2.500% overall and 5.000% for the sample. The
    // cycle just counted keeps both divisors above 0.
    globalEarlyCycles += earlyCycles;
    globalLateCycles += lateCycles;
    double const lateRatio = double(lateCycles) / (lateCycles + earlyCycles);
    double const globalLateRatio = double(globalLateCycles) / (globalLateCycles + globalEarlyCycles);
    char buffer[1000];
    std::snprintf(buffer, sizeof buffer, "%.2f FPS: client late in %.3f%% of cycles (%.3f%% in the last %i seconds)",
                  (lateCycles + earlyCycles) / sampleSeconds, globalLateRatio * 100, lateRatio * 100, sampleLength);
    statsStopWatch.reset();
    earlyCycles = 0;
    lateCycles = 0;
    std::fprintf(stderr, "%s\n", buffer);
  }
  stopWatch.reset();
}

// Reads (id name model-file scale). An unsafe model name is noted in the refusal instead of
// thrown, so the type is still made and its objects can exist. Any other argument that cannot be
// read throws and ends the create-types message.
Client::ObjectTypeDescription Client::readObjectType(scheme::SExpression description) {
  ObjectTypeDescription type;
  type.id = intArgument(description, 0);
  type.name = argument(description, 1).toSymbol();
  type.modelFileName = argument(description, 2).toString();
  type.scale = realArgument(description, 3);
  if (!type.modelFileName.empty()) {
    try {
      checkedWorldFileName(type.modelFileName);
    } catch (UnsafeFileNameException const& unsafe) {
      type.refusal = unsafe.what();
    }
  }
  return type;
}

// Makes the type in every case: without a model when none is named or the model is refused, else
// with the loaded record. load is null when nothing was loaded for this type.
void Client::createObjectType(ObjectTypeDescription const& type, ModelLoadResult const* load,
                              std::string const& lateRefusal) {
  if (type.modelFileName.empty()) {
    new ObjectType(type.id, type.name, "", type.scale, nullptr);
    return;
  }
  std::string const loading = "Loading the model " + type.modelFileName + "...";
  synchronousShowMessage(loading, 1, 1, 0);
  // The loaders' warnings, as the runner printed them.
  if (load != nullptr && !load->output.empty()) writeLinesOnStandardError(load->output);
  // A late refusal outranks the load's own result, so even a model that did load is dropped once
  // the deadline has passed. Without a load the reason is the one noted by readObjectType.
  std::string refusal = lateRefusal.empty() ? (load != nullptr ? load->refusal : type.refusal) : lateRefusal;
  ModelRecord const* record = refusal.empty() && load != nullptr && load->record ? &*load->record : nullptr;
  // Checked as each type is made, since the models made earlier in the same message already count
  // in the weight kept.
  if (record != nullptr && !hasRoomForModel(type.id, modelRecordWeight(*record), largestModelsWeight)) {
    refusal = "the viewer keeps at most " + std::to_string(largestModelsWeight >> 20) + " MB of models";
    record = nullptr;
  }
  if (record == nullptr) {
    // The type still exists, drawn as nothing, so its objects can live.
    synchronousReplaceLastMessage(loading + " failed", 1, 0, 0);
    showErrorMessage("The model " + type.modelFileName + " of the type " + type.name + " is not shown: " + refusal);
    new ObjectType(type.id, type.name, "", type.scale, nullptr);
    return;
  }
  new ObjectType(type.id, type.name, type.modelFileName, type.scale, record);
  synchronousReplaceLastMessage(loading + " done", 0, 1, 0);
}

// The weight of the type about to be replaced is taken off first. With most 100, kept 90 and an
// old model of 30, there is room for 100 - 60 = 40. The min keeps the unsigned subtraction from
// wrapping: with 120 kept, the room is 0 and not a huge number.
bool Client::hasRoomForModel(int typeId, std::size_t weight, std::size_t most) {
  std::size_t kept = ObjectType::getModelsWeight();
  if (idToObjectTypeStarMap.isDefinedOn(typeId)) kept -= idToObjectTypeStarMap[typeId]->getModelWeight();
  return weight <= most - std::min(kept, most);
}

void Client::createObject(scheme::SExpression description) {
  int const id = intArgument(description, 0);
  // The ids are read and the type looked up before the earlier object is deleted, so an error here
  // leaves that object in place.
  ObjectType* type = idToObjectType(intArgument(description, 1));
  // An id announced again replaces the earlier object.
  if (idToObjectInstanceStarMap.isDefinedOn(id))
    delete idToObjectInstance(id);
  else if (aliveObjectInstances.size() >= std::size_t(largestObjectsNo))
    throw TooManyKeptException(largestObjectsNo, "objects");
  new ObjectInstance(id, *type);
}

void Client::updateObject(scheme::SExpression description) { updateObjectFromItem(description); }

void Client::destroyObject(scheme::SExpression id) { delete idToObjectInstance(id.toInt()); }

void Client::createLight(scheme::SExpression) {}

// Takes seven values: the id, then two points of three coordinates each.
void Client::updateLight(scheme::SExpression description) {
  lights.set(intArgument(description, 0),
             Point(realArgument(description, 1), realArgument(description, 2), realArgument(description, 3)),
             Point(realArgument(description, 4), realArgument(description, 5), realArgument(description, 6)));
}

void Client::destroyLight(scheme::SExpression id) { lights.remove(id.toInt()); }

// Items are applied one by one. One that throws ends the message there, with the items before it
// already applied, and executeClientCommand reports it.
void Client::updateObjects(scheme::SExpression arguments) {
  forEach(arguments, [&](scheme::SExpression item) { updateObject(item); });
}

// The commands go through the same dispatch as a message of their own, so begin messages may be
// nested.
void Client::beginMessages(scheme::SExpression arguments) { executeClientCommands(arguments); }

void Client::createObjects(scheme::SExpression arguments) {
  forEach(arguments, [&](scheme::SExpression item) { createObject(item); });
}

void Client::destroyObjects(scheme::SExpression arguments) {
  forEach(arguments, [&](scheme::SExpression id) { destroyObject(id); });
}

void Client::updateLights(scheme::SExpression arguments) {
  forEach(arguments, [&](scheme::SExpression item) { updateLight(item); });
}

void Client::createLights(scheme::SExpression arguments) {
  forEach(arguments, [&](scheme::SExpression item) { createLight(item); });
}

void Client::destroyLights(scheme::SExpression arguments) {
  forEach(arguments, [&](scheme::SExpression id) { destroyLight(id); });
}

void Client::setObjectLighting(scheme::SExpression arguments) {
  int const id = intArgument(arguments, 0);
  bool const lit = argument(arguments, 1).toBool();
  // An id without an object is passed over silently here and is no error.
  if (idToObjectInstanceStarMap.isDefinedOn(id)) idToObjectInstance(id)->setLighting(lit);
}

void Client::askChoicesMessage(scheme::SExpression arguments) { askChoices(arguments); }

void Client::askConsoleInputMessage(scheme::SExpression arguments) { askConsoleInput(arguments); }

// The models of all the types load side by side, within one deadline; the
// types are made in order. An item that cannot be read ends the message
// there, as it would have one type after another.
void Client::createTypes(scheme::SExpression arguments) {
  std::vector<ObjectTypeDescription> types;
  // Holds the ids this message adds, each once. With a limit of 100, 98 types kept and the new ids
  // 7, 7, 8 and 9, the second 7 adds nothing and 9 is refused, as 98 + 3 exceeds 100.
  std::set<int> newIds;
  std::exception_ptr unreadable;
  try {
    forEach(arguments, [&](scheme::SExpression item) {
      ObjectTypeDescription type = readObjectType(item);
      // Types are replaced, never deleted: the new ids are counted.
      if (!idToObjectTypeStarMap.isDefinedOn(type.id) && newIds.insert(type.id).second &&
          objectTypesNo + int(newIds.size()) > largestObjectTypesNo) {
        // Taken out again because the size of this set is later added to objectTypesNo, and the
        // refused type is not made.
        newIds.erase(type.id);
        throw TooManyKeptException(largestObjectTypesNo, "object types");
      }
      types.push_back(type);
    });
  } catch (...) {
    // Held back until the types read before the bad item have been made.
    unreadable = std::current_exception();
  }
  std::vector<std::string> archives;
  for (ObjectTypeDescription const& type : types)
    if (type.loadsAModel()) archives.push_back(type.modelFileName);
  ModelLoadBatch loads(modelRunnerBesideThisProgram(), archives, viewerModelRunnerLimits);
  // Counts only the types that load a model, in the order in which archives was filled. For a type
  // without a model followed by two with one, results 0 and 1 go to the second and third types.
  std::size_t next = 0;
  for (ObjectTypeDescription const& type : types) {
    ModelLoadResult const* load = type.loadsAModel() ? &loads.result(next++) : nullptr;
    // Building the models counts within the loads' deadline too.
    createObjectType(type, load, load != nullptr && loads.isPastItsDeadline() ? loads.deadlineRefusal() : "");
  }
  // Has to come before the exception is thrown again, or the types just made would be missing from
  // the count.
  objectTypesNo += int(newIds.size());
  if (unreadable) std::rethrow_exception(unreadable);
}

void Client::yourConnectionIdIs(scheme::SExpression arguments) { connectionId = argument(arguments, 0).toString(); }

// The answer is the same whatever the role is.
void Client::yourRoleIs(scheme::SExpression) { socket.send("(command start)"); }

void Client::die(scheme::SExpression arguments) {
  // The handler gets only the arguments, so the command is put together again for the report.
  scheme::SExpression const command = scheme::cons(scheme::makeSymbol("die"), arguments);
  showErrorMessage("dying as requested by the command " + reportedValue(command) + "...");
  // std::exit runs the functions registered with atexit, among them the removal of a temporary
  // cache directory if one was made.
  std::exit(0);
}

void Client::setWorldSize(scheme::SExpression arguments) {
  float const width = realArgument(arguments, 0);
  float const height = realArgument(arguments, 1);
  float const depth = realArgument(arguments, 2);
  worldSize = TemplateVector<float>(width, height, depth);
  ForwardingInteractiveCamera& camera = theOneAndOnlyCamera;
  try {
    // A world 10 wide lets the eye move from 0.1 to 9.9. Below a width of 0.2 the maximum would
    // fall under the minimum. The camera's two exceptions for bad limits are turned into one that
    // the command's error report can show.
    camera.setMinimumEyePositionX(epsilon);
    camera.setMaximumEyePositionX(width - epsilon);
    camera.setMinimumEyePositionY(epsilon);
    camera.setMaximumEyePositionY(height - epsilon);
    camera.setMinimumEyePositionZ(epsilon);
    camera.setMaximumEyePositionZ(depth - epsilon);
    camera.setMinimumElevation(-largestElevation);
    camera.setMaximumElevation(largestElevation);
  } catch (InvalidBoundsException const&) {
    throw RefusedCameraLimitsException();
  } catch (InvalidCameraLimitException const&) {
    throw RefusedCameraLimitsException();
  }
}

void Client::setWorldBoxTextures(scheme::SExpression arguments) {
  std::string* const names[] = {&backWorldBoxTextureFileName, &forwardWorldBoxTextureFileName,
                                &leftWorldBoxTextureFileName, &rightWorldBoxTextureFileName,
                                &topWorldBoxTextureFileName,  &bottomWorldBoxTextureFileName};
  // The six names are read and checked here first and stored only afterwards, so a bad one leaves
  // all the old textures in place instead of a mixture.
  std::string texts[6];
  for (int i = 0; i < 6; ++i) {
    texts[i] = argument(arguments, i).toString();
    // An empty name leaves the face out.
    if (!texts[i].empty()) checkedWorldFileName(texts[i]);
  }
  for (int i = 0; i < 6; ++i) *names[i] = texts[i];
}

void Client::echo(scheme::SExpression arguments) { socket.send(arguments.print()); }

void Client::setFixedCamera(scheme::SExpression arguments) {
  // Every argument is read before the camera changes, so a refused one changes nothing.
  float const x = realArgument(arguments, 0);
  float const y = realArgument(arguments, 1);
  float const z = realArgument(arguments, 2);
  float const orientation = angleArgument(arguments, 3);
  float const elevation = angleArgument(arguments, 4);
  ForwardingInteractiveCamera& camera = theOneAndOnlyCamera;
  camera.setFixedMode();
  camera.setEyePositionX(x);
  camera.setEyePositionY(y);
  camera.setEyePositionZ(z);
  camera.setOrientation(orientation);
  camera.setElevation(elevation);
}

// The values are read as arguments of the call and so before it starts; one that cannot be read
// leaves the camera in its earlier mode.
void Client::setFollowCamera(scheme::SExpression arguments) {
  theOneAndOnlyCamera.setFollowMode(
      Vector(realArgument(arguments, 0), realArgument(arguments, 1), realArgument(arguments, 2)),
      intArgument(arguments, 3));
}
