// Cameras: modes, limits, following an object, walking, and the quadrant
// reports on a real loopback connection.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <map>
#include <stdexcept>
#include <thread>

#include "Camera.h"
#include "ForwardingInteractiveCamera.h"
#include "InteractiveCamera.h"
#include "SlidingFloat.h"

namespace {

const float pi = 3.14159265f;

// The world objects the cameras follow.
std::map<int, Point> objectPositions;

// Thrown for an id without a position. The cameras must catch it and leave follow mode, so it does
// not reach the tests.
class UnknownObjectException : public std::exception {};

// The look-up the cameras call for a followed object. Erasing an entry from the map is how a test
// lets an object die.
Point positionOfTestObject(int id) {
  auto found = objectPositions.find(id);
  if (found == objectPositions.end()) throw UnknownObjectException();
  return found->second;
}

void expectPoint(Point const& p, float x, float y, float z, char const* what) {
  EXPECT_NEAR(p.x, x, 1e-5) << what;
  EXPECT_NEAR(p.y, y, 1e-5) << what;
  EXPECT_NEAR(p.z, z, 1e-5) << what;
}

// A template, so that both camera classes can be checked through their own getters. The computed
// positions are those after clamping; an InteractiveCamera brings them up to date in look(), while
// a Camera already has them after its mode is set.
template <class SomeCamera>
void expectView(SomeCamera const& camera, Point const& eye, Point const& reference) {
  expectPoint(camera.getComputedEyePosition(), eye.x, eye.y, eye.z, "eye");
  expectPoint(camera.getComputedReferencePosition(), reference.x, reference.y, reference.z, "reference");
}

// The orientation the camera looked along at its last view.
float viewOrientation(InteractiveCamera const& camera) {
  // The angle lies in the horizontal plane: 0 along x and pi / 2 along z, within -pi to pi. It
  // changes only with a new look(), so a loop that waits for a turn must call look() before each
  // reading.
  Vector sight = camera.getComputedReferencePosition() - camera.getComputedEyePosition();
  return std::atan2(sight.dz, sight.dx);
}

class CameraTest : public testing::Test {
protected:
  void SetUp() override {
    // The map is global and outlives a test, so it is emptied to keep one test's objects out of
    // the next.
    objectPositions.clear();
    setObjectPositionLookUp(positionOfTestObject);
  }
};

TEST_F(CameraTest, ANewInteractiveCameraLooksAlongXFromTheOrigin) {
  InteractiveCamera camera;
  camera.look();
  EXPECT_EQ(camera.getMode(), fixedCameraMode);
  expectView(camera, Point(0, 0, 0), Point(1, 0, 0));
}

TEST_F(CameraTest, ANewCameraLooksAlongZ) {
  Camera camera;
  expectView(camera, Point(0, 0, 0), Point(0, 0, 1));
  EXPECT_NEAR(camera.getSightVectorOrientation(), pi / 2, 1e-6);
}

TEST_F(CameraTest, TurningTheSightVector) {
  Camera camera;
  // The sight vector (0, 3, 4) has the height 3 and the horizontal length 4. Turned to orientation
  // 0 it becomes (4, 3, 0), which puts the reference point at (5, 4, 1).
  camera.setFixedMode(Point(1, 1, 1), Vector(0, 3, 4));
  expectView(camera, Point(1, 1, 1), Point(1, 4, 5));
  camera.setSightVectorOrientation(0);  // keeps the height and the horizontal length
  expectView(camera, Point(1, 1, 1), Point(5, 4, 1));
  // The length of 5 is not kept: the vector becomes (cos, sin, 0) of pi / 4, and since both are
  // equal here, c serves for x and y.
  camera.setSightVectorElevation(pi / 4);  // becomes a unit vector
  float const c = std::cos(pi / 4);
  expectView(camera, Point(1, 1, 1), Point(1 + c, 1 + c, 1));
  float orientation, elevation;
  camera.getSightVectorOrientationAndElevation(orientation, elevation);
  EXPECT_NEAR(orientation, 0, 1e-6);
  EXPECT_NEAR(elevation, pi / 4, 1e-6);
}

TEST_F(CameraTest, TheEyeIsClampedAndTheSightMovesWithIt) {
  struct Case {
    Point eye;
    Point clamped;
  };
  // Both ends of each axis, an eye exactly on a limit that must stay put, and one outside on all
  // three axes at once.
  Case const cases[] = {
      {Point(12, 5, 5), Point(9.9f, 5, 5)},    {Point(-3, 5, 5), Point(0.1f, 5, 5)},
      {Point(5, 20, 5), Point(5, 9.9f, 5)},    {Point(5, 0, 5), Point(5, 0.1f, 5)},
      {Point(5, 5, 10), Point(5, 5, 9.9f)},    {Point(5, 5, 0.1f), Point(5, 5, 0.1f)},
      {Point(-1, 11, -1), Point(0.1f, 9.9f, 0.1f)},
  };
  Camera camera;
  camera.setMinimumEyePositionX(0.1f);
  camera.setMaximumEyePositionX(9.9f);
  camera.setMinimumEyePositionY(0.1f);
  camera.setMaximumEyePositionY(9.9f);
  camera.setMinimumEyePositionZ(0.1f);
  camera.setMaximumEyePositionZ(9.9f);
  for (Case const& c : cases) {
    camera.setFixedMode(c.eye, Vector(1, 0, 0));
    // The reference point is the clamped eye plus the unchanged sight vector, so a limit shifts
    // the view without turning it. For the eye (12, 5, 5) that is (9.9, 5, 5) looking at (10.9, 5,
    // 5).
    expectView(camera, c.clamped, c.clamped + Vector(1, 0, 0));
  }
}

TEST_F(CameraTest, TheInteractiveCameraShowsAnAssignedEyeWithinItsLimits) {
  InteractiveCamera camera;
  camera.setMinimumEyePositionX(0.1f);
  camera.setMaximumEyePositionX(9.9f);
  camera.setEyePositionX(12);
  camera.look();
  expectView(camera, Point(9.9f, 0, 0), Point(10.9f, 0, 0));
  // The camera's own eye value is limited as well, not just the view; otherwise 12 would come back
  // here.
  EXPECT_NEAR(camera.getEyePosition().x, 9.9f, 1e-6);
}

TEST_F(CameraTest, CrossedLimitsAreRefusedAndChangeNothing) {
  using Setter = void (Camera::*)(float);
  struct Case {
    char const* what;
    Setter setter;
    float value;
  };
  Case const cases[] = {
      {"minimum x above maximum", &Camera::setMinimumEyePositionX, 5},
      {"maximum x below minimum", &Camera::setMaximumEyePositionX, -5},
      {"minimum y above maximum", &Camera::setMinimumEyePositionY, 5},
      {"maximum y below minimum", &Camera::setMaximumEyePositionY, -5},
      {"minimum z above maximum", &Camera::setMinimumEyePositionZ, 5},
      {"maximum z below minimum", &Camera::setMaximumEyePositionZ, -5},
  };
  for (Case const& c : cases) {
    // A new camera for each case, so that a limit changed by one refused call could not influence
    // the next case.
    Camera camera;
    camera.setMinimumEyePositionX(-4);
    camera.setMaximumEyePositionX(4);
    camera.setMinimumEyePositionY(-4);
    camera.setMaximumEyePositionY(4);
    camera.setMinimumEyePositionZ(-4);
    camera.setMaximumEyePositionZ(4);
    EXPECT_THROW((camera.*c.setter)(c.value), InvalidCameraLimitException) << c.what;
    // Half a unit beyond the upper and then the lower limits. Landing on 4 and -4 on all axes
    // shows that the refused 5 or -5 was not stored and that the other limits are intact.
    camera.setFixedMode(Point(4.5f, 4.5f, 4.5f), Vector(0, 0, 1));
    expectPoint(camera.getComputedEyePosition(), 4, 4, 4, c.what);
    camera.setFixedMode(Point(-4.5f, -4.5f, -4.5f), Vector(0, 0, 1));
    expectPoint(camera.getComputedEyePosition(), -4, -4, -4, c.what);
  }
}

TEST_F(CameraTest, CrossedLimitsOfTheInteractiveCameraRaiseTheSlidingValuesException) {
  InteractiveCamera camera;
  camera.setMaximumEyePositionX(4);
  // The interactive camera keeps its limits in sliding values, so a caller has to catch
  // InvalidBoundsException here, where a plain Camera throws InvalidCameraLimitException.
  EXPECT_THROW(camera.setMinimumEyePositionX(5), InvalidBoundsException);
  camera.setMaximumElevation(1);
  EXPECT_THROW(camera.setMinimumElevation(2), InvalidBoundsException);
}

TEST_F(CameraTest, FixedModeOperationsOfTheCameraRaiseInFollowMode) {
  objectPositions[3] = Point(0, 0, 0);
  Camera camera;
  camera.setFollowMode(Vector(1, 0, 0), 3);
  ASSERT_EQ(camera.getMode(), followCameraMode);
  float a, b;
  EXPECT_THROW(camera.setEyePosition(Point(1, 1, 1)), InvalidCameraLimitException);
  EXPECT_THROW(camera.setSightVectorOrientation(1), InvalidCameraLimitException);
  EXPECT_THROW(camera.setSightVectorElevation(1), InvalidCameraLimitException);
  EXPECT_THROW(camera.getSightVectorOrientation(), InvalidCameraLimitException);
  EXPECT_THROW(camera.getSightVectorOrientationAndElevation(a, b), InvalidCameraLimitException);
  // The eye is the object's position minus the sight vector: (0, 0, 0) - (1, 0, 0) = (-1, 0, 0).
  // The refused calls must have left this view alone.
  expectView(camera, Point(-1, 0, 0), Point(0, 0, 0));
}

TEST_F(CameraTest, SteeringTheInteractiveCameraRaisesInFollowModeAndChangesNothing) {
  using Operation = std::function<void(InteractiveCamera&)>;
  // The steering operations, setters as well as key presses and releases. An operation added to
  // the camera that must be refused in follow mode belongs in this list too.
  std::vector<Operation> const refused = {
      [](InteractiveCamera& c) { c.setOrientation(1); },  [](InteractiveCamera& c) { c.setElevation(1); },
      [](InteractiveCamera& c) { c.setEyePositionX(1); }, [](InteractiveCamera& c) { c.setEyePositionY(1); },
      [](InteractiveCamera& c) { c.setEyePositionZ(1); }, [](InteractiveCamera& c) { c.orientationDown(); },
      [](InteractiveCamera& c) { c.orientationUp(); },    [](InteractiveCamera& c) { c.orientationStop(); },
      [](InteractiveCamera& c) { c.elevationDown(); },    [](InteractiveCamera& c) { c.elevationUp(); },
      [](InteractiveCamera& c) { c.elevationStop(); },    [](InteractiveCamera& c) { c.eyePositionYUp(); },
      [](InteractiveCamera& c) { c.eyePositionYDown(); }, [](InteractiveCamera& c) { c.eyePositionYStop(); },
      [](InteractiveCamera& c) { c.moveForward(); },      [](InteractiveCamera& c) { c.moveBackwards(); },
      [](InteractiveCamera& c) { c.slideLeft(); },        [](InteractiveCamera& c) { c.slideRight(); },
      [](InteractiveCamera& c) { c.stopMoving(); },       [](InteractiveCamera& c) { c.stopSliding(); },
  };
  objectPositions[3] = Point(5, 0, 5);
  InteractiveCamera camera;
  // Set before follow mode begins, as a mark by which the camera's own settings are recognised at
  // the end.
  camera.setEyePositionX(2);
  camera.setFollowMode(Vector(0, -2, 4), 3);
  for (std::size_t i = 0; i < refused.size(); ++i)
    EXPECT_THROW(refused[i](camera), InvalidCameraModeException) << "operation " << i;
  // The eye of the last view, not the sliding values.
  expectPoint(camera.getEyePosition(), 5, 2, 1, "eye in follow mode");
  // Without arguments this returns to the camera's own settings. The eye is at x = 2 again and
  // looks along x, so none of the refused calls changed the eye, the orientation or the elevation.
  camera.setFixedMode();
  camera.look();
  expectView(camera, Point(2, 0, 0), Point(3, 0, 0));
}

TEST_F(CameraTest, FollowingAnObjectThatMovesAndThenDies) {
  objectPositions[7] = Point(5, 0, 5);
  InteractiveCamera camera;
  camera.setEyePositionX(1);
  camera.setEyePositionY(1);
  camera.setEyePositionZ(1);
  camera.look();
  // The eye keeps its offset from the object: (5, 0, 5) - (0, -2, 4) = (5, 2, 1). After the
  // object's move to (6, 0, 6) it is (6, 2, 2), because look() asks for the position again.
  camera.setFollowMode(Vector(0, -2, 4), 7);
  camera.look();
  expectView(camera, Point(5, 2, 1), Point(5, 0, 5));

  objectPositions[7] = Point(6, 0, 6);
  camera.look();
  expectView(camera, Point(6, 2, 2), Point(6, 0, 6));

  objectPositions.erase(7);
  testing::internal::CaptureStderr();
  // Two frames but one warning: the first look() finds the object gone and leaves follow mode, so
  // the second no longer asks for it.
  camera.look();
  camera.look();
  std::string const warnings = testing::internal::GetCapturedStderr();
  EXPECT_EQ(warnings, "Warning: Camera: the followed object died.\n");
  // The first frame froze the last view; the next one is back at the
  // interactive camera's own settings.
  EXPECT_EQ(camera.getMode(), fixedCameraMode);
  expectView(camera, Point(1, 1, 1), Point(2, 1, 1));
}

TEST_F(CameraTest, TheFollowedObjectsLastViewIsFrozenAtItsDeath) {
  objectPositions[7] = Point(5, 0, 5);
  Camera camera;
  // Computes the first view at once. That is why there is a view to freeze below although look()
  // has not been called while the object lived.
  camera.setFollowMode(Vector(0, -2, 4), 7);
  objectPositions.erase(7);
  testing::internal::CaptureStderr();
  camera.look();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Camera: the followed object died.\n");
  EXPECT_EQ(camera.getMode(), fixedCameraMode);
  // Unlike the interactive camera, a plain Camera has no settings of its own to return to, so the
  // frozen view becomes its fixed view.
  expectView(camera, Point(5, 2, 1), Point(5, 0, 5));
}

TEST_F(CameraTest, FollowingAnUnknownObjectFallsBackToFixedModeAtOnce) {
  Camera camera;
  camera.setFixedMode(Point(1, 2, 3), Vector(0, 0, 1));
  testing::internal::CaptureStderr();
  // The look-up fails within this call, before any following view exists, so the earlier fixed
  // view stays in force.
  camera.setFollowMode(Vector(0, -2, 4), 42);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "Warning: Camera: the followed object died.\n");
  EXPECT_EQ(camera.getMode(), fixedCameraMode);
  expectView(camera, Point(1, 2, 3), Point(1, 2, 4));
}

TEST_F(CameraTest, TheFollowingEyeIsClampedButNotThePointLookedAt) {
  objectPositions[7] = Point(5, 0, 5);
  Camera camera;
  camera.setMinimumEyePositionY(0.1f);
  camera.setMaximumEyePositionY(1.5f);
  // The eye would be at y = 2 and is lowered to 1.5. The reference point stays on the object, so
  // here a limit does tilt the view, unlike in fixed mode.
  camera.setFollowMode(Vector(0, -2, 4), 7);
  expectView(camera, Point(5, 1.5f, 1), Point(5, 0, 5));
}

TEST_F(CameraTest, WalkingFollowsTheOrientationInTheHorizontalPlane) {
  struct Case {
    char const* what;
    float orientation;
    void (InteractiveCamera::*walk)();
    // The expected direction on each axis; 0 means that the walk must not move the eye along it.
    int xSign, zSign;
  };
  Case const cases[] = {
      {"forward along x", 0, &InteractiveCamera::moveForward, 1, 0},
      {"forward along z", pi / 2, &InteractiveCamera::moveForward, 0, 1},
      {"backwards along x", 0, &InteractiveCamera::moveBackwards, -1, 0},
      {"left of x", 0, &InteractiveCamera::slideLeft, 0, -1},
      {"right of x", 0, &InteractiveCamera::slideRight, 0, 1},
  };
  for (Case const& c : cases) {
    InteractiveCamera camera;
    camera.setOrientation(c.orientation);
    camera.setElevation(1);  // the elevation does not tilt the walk
    (camera.*c.walk)();
    // The camera moves by the real clock. A sleep may last longer than asked but not shorter, so
    // the distance has a lower bound and no upper one.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    camera.stopMoving();
    Point eye = camera.getEyePosition();
    // At 1 unit per second and 9 per second squared, 0.1 s is at least 0.14.
    for (auto [value, sign] : {std::pair{eye.x, c.xSign}, std::pair{eye.z, c.zSign}}) {
      // The bound comes from 1 * 0.1 + 9 * 0.1 * 0.1 / 2 = 0.145, rounded down to 0.14. The other
      // axis gets a tolerance because the cosine of pi / 2 as a float is not exactly 0.
      if (sign == 0)
        EXPECT_NEAR(value, 0, 1e-5) << c.what;
      else
        EXPECT_GT(value * sign, 0.14f) << c.what;
    }
    EXPECT_EQ(eye.y, 0) << c.what;
    // Each walk moves along one axis, so the sum of x and z changes if the camera is still moving.
    // Two equal readings 20 ms apart show that the stop was complete.
    float const stopped = camera.getEyePosition().x + camera.getEyePosition().z;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(camera.getEyePosition().x + camera.getEyePosition().z, stopped) << c.what;
  }
}

// A listening TCP socket on loopback, on a port the system picks.
class LoopbackListener {
public:
  LoopbackListener() {
    descriptor = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // The port in the address is still 0, which asks the system for a free one. The number is
    // known only after bind, so getsockname must follow it and overwrite the address.
    if (bind(descriptor, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(descriptor, 1) != 0 ||
        getsockname(descriptor, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      throw std::runtime_error("cannot listen on loopback");
    port = ntohs(address.sin_port);
  }
  ~LoopbackListener() { close(descriptor); }
  // Blocks until a client has connected. The returned descriptor belongs to the caller, who must
  // close it.
  int accepted() { return accept(descriptor, nullptr, nullptr); }

  int port;

private:
  int descriptor;
};

// The digit of the quadrant is the second last byte, just before the closing parenthesis; the test
// of huge orientations relies on that place.
std::string quadrantFrame(int quadrant) {
  return Socket::frame("(command interactive-camera-orientation-quadrant " + std::to_string(quadrant) + ")");
}

// Plays both ends of the connection in one thread. The members must keep their order: the listener
// first, then the socket that connects to its port, then the accepted end. This does not deadlock
// because the system completes the connection while it waits in the listen queue.
class QuadrantReportTest : public testing::Test {
protected:
  // Bytes that arrive within `milliseconds`.
  std::string receivedBytes(int milliseconds = 200) {
    std::string bytes;
    pollfd entry{host, POLLIN, 0};
    // The wait starts afresh after each piece, so the function returns once the line has been
    // quiet for that long. A surplus second report is therefore collected too and fails the
    // comparison.
    while (poll(&entry, 1, milliseconds) > 0) {
      char buffer[4096];
      ssize_t got = recv(host, buffer, sizeof buffer, 0);
      // Zero means the other end has closed and a negative value is an error; without this exit
      // poll would keep reporting the socket as readable.
      if (got <= 0) break;
      bytes.append(buffer, std::size_t(got));
    }
    return bytes;
  }

  // The accepted end is a bare descriptor without an owner; the listener closes its own.
  void TearDown() override { close(host); }

  LoopbackListener listener;
  Socket toHost{"127.0.0.1", listener.port};
  int host = listener.accepted();
};

TEST_F(QuadrantReportTest, ANewQuadrantIsReportedOnce) {
  ForwardingInteractiveCamera camera(toHost);
  // The first quadrant is reported even though a new camera already looks into it. 0.5 is below pi
  // / 2 and stays there, while 2.0 lies beyond it.
  camera.setOrientation(0.3f);
  EXPECT_EQ(receivedBytes(), quadrantFrame(1));
  camera.setOrientation(0.5f);
  EXPECT_EQ(receivedBytes(), "");
  camera.setOrientation(2.0f);
  EXPECT_EQ(receivedBytes(), quadrantFrame(2));
}

TEST_F(QuadrantReportTest, QuadrantBoundaries) {
  struct Case {
    float orientation;
    int quadrant;
  };
  float const infinity = std::numeric_limits<float>::infinity();
  // A quadrant is a quarter turn counted from 0, and a boundary belongs to the quadrant it opens.
  // Angles are first brought into one turn: -0.1 becomes about 6.18 and falls in 4, and 6.3
  // becomes about 0.02 and falls in 1. Infinities and NaN are reported as 1.
  Case const cases[] = {
      {0, 1},
      {-0.1f, 4},
      {6.3f, 1},
      {1.5707963267948966f, 2},  // pi / 2 as a float lies above it
      {1.5707962f, 1},
      {3.141592653589793f, 3},
      {3.1415925f, 2},
      {4.712388f, 3},
      {4.7123890f, 4},
      {6.2831855f, 1},
      {-6.2831855f, 1},
      {-3.0f, 3},
      {100 * 6.2831855f + 0.5f, 1},
      {infinity, 1},
      {-infinity, 1},
      {std::numeric_limits<float>::quiet_NaN(), 1},
  };
  for (Case const& c : cases) {
    ForwardingInteractiveCamera camera(toHost);  // a new camera always reports
    camera.setOrientation(c.orientation);
    EXPECT_EQ(receivedBytes(50), quadrantFrame(c.quadrant)) << c.orientation;
  }
}

TEST_F(QuadrantReportTest, HugeOrientationsAreReducedAndReported) {
  // At 1e7 neighbouring floats are already 1 apart, and further out the gaps exceed whole turns,
  // so no particular quadrant is expected. 3e9 is also beyond a 32-bit int, which a plain
  // conversion to int could not hold.
  for (float orientation : {1e7f, -1e7f, 3e9f, 1e30f, -1e30f, std::numeric_limits<float>::max()}) {
    ForwardingInteractiveCamera camera(toHost);
    camera.setOrientation(orientation);
    std::string bytes = receivedBytes(50);
    // Must be fatal: with no bytes, the size minus 2 used below would wrap around to a huge index.
    ASSERT_EQ(bytes.size(), quadrantFrame(1).size()) << orientation;
    EXPECT_EQ(bytes.substr(0, bytes.size() - 2), quadrantFrame(1).substr(0, bytes.size() - 2));
    EXPECT_TRUE(bytes[bytes.size() - 2] >= '1' && bytes[bytes.size() - 2] <= '4') << orientation;
  }
}

TEST_F(QuadrantReportTest, TurningReportsOnlyWhenTheKeyIsReleasedInANewQuadrant) {
  ForwardingInteractiveCamera camera(toHost);
  // Just below the boundary at pi / 2, about 1.5708, so a short turn to 1.6 is enough to cross it.
  camera.setOrientation(1.53f);
  ASSERT_EQ(receivedBytes(), quadrantFrame(1));
  camera.orientationDown();  // the orientation grows
  for (camera.look(); viewOrientation(camera) < 1.6f; camera.look())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(receivedBytes(20), "") << "nothing while the key is held";
  camera.orientationStop();
  // The stop compares the quadrant reached with the last one reported, and this is the moment the
  // crossing becomes known to the host.
  EXPECT_EQ(receivedBytes(), quadrantFrame(2));
}

TEST_F(QuadrantReportTest, ATurnThatEndsWhereItBeganReportsNothing) {
  ForwardingInteractiveCamera camera(toHost);
  camera.setOrientation(1.55f);
  ASSERT_EQ(receivedBytes(), quadrantFrame(1));
  camera.orientationDown();
  // Passes pi / 2 into the second quadrant, then the loop after the reversal waits until the view
  // is back at 1.55, in the first. A report made on crossing would show up at the end.
  for (camera.look(); viewOrientation(camera) < 1.59f; camera.look())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  camera.orientationUp();
  for (camera.look(); viewOrientation(camera) > 1.55f; camera.look())
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  camera.orientationStop();
  EXPECT_EQ(receivedBytes(), "");
}

TEST_F(QuadrantReportTest, TheBaseClassReportsOnlyThroughTheStop) {
  ForwardingInteractiveCamera camera(toHost);
  InteractiveCamera& base = camera;
  // Called through the base reference this runs the base class's version, which reports nothing.
  // orientationStop() does reach the derived class, finds 4.0 between pi and 3 pi / 2, and reports
  // quadrant 3.
  base.setOrientation(4.0f);  // not the forwarding camera's own
  EXPECT_EQ(receivedBytes(50), "");
  base.orientationStop();
  EXPECT_EQ(receivedBytes(), quadrantFrame(3));
}

}  // namespace
