// Native objects seen from Scheme, the stop-watch primitives, and the
// collector: marking, frees on the main thread, detached cells, forking.
#include "Scheme.h"
#include "SchemePrimitive.h"
#include "SmobbableStopWatch.h"
#include "SchemeErrors.h"

#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <thread>
#include <vector>

using namespace scheme;
using namespace schemeerrors;

namespace {

// Formats a pointer with `%p`, the form the tests expect inside printed native objects.
std::string address(void const* object) {
  char text[32];
  std::snprintf(text, sizeof text, "%p", object);
  return text;
}

int destroyedProbes = 0;
int probesDestroyedElsewhere = 0;
// Set during static initialisation, which runs on the main thread, so that the probes' destructor
// can tell whether it was called from another one.
std::thread::id const mainThread = std::this_thread::get_id();

// A native object that keeps a Scheme value which nothing else references.
class Probe : public Smobbable {
public:
  // The counter is optional. Where it is given it must outlive the probe, because the collector
  // may run the destructor long after the test that made it.
  explicit Probe(SExpression kept = eol, int* deletions = nullptr)
      : Smobbable("probe"), kept(kept), deletions(deletions) {}
  Probe(Probe const&) = delete;
  ~Probe() override {
    if (deletions) ++*deletions;
    ++destroyedProbes;
    if (std::this_thread::get_id() != mainThread) ++probesDestroyedElsewhere;
  }
  // Called while the collector marks. This keeps `kept` alive for as long as the probe's own cell
  // is reachable.
  void markSchemeObjects() const override { scm_gc_mark(kept); }
  SExpression kept;
  int* deletions;
};

// `argument` and `toClass` are two ways from a Scheme value to the native object. They differ in
// the message for a value that is no native object: "error caught from Lisp" here, "wrong type"
// from `toClass`.
SCM probe_kept(SCM probe) {
  return primitive([&] { return argument<Probe>(probe).kept; });
}

SCM probe_to_class(SCM probe) {
  return primitive([&] { return toClass<Probe>(probe).kept; });
}

// No native code keeps the pointer, so only the collector can free this probe.
SCM make_probe() {
  return primitive([] { return (new Probe(makeString("made in Scheme")))->toSExpression(); });
}

struct Definitions {
  Definitions() {
    definePrimitives({
        {"probe-kept", probe_kept},
        {"probe-to-class", probe_to_class},
        {"make-probe", make_probe},
    });
  }
};

// (gc) also runs the free hooks of what it found unreachable, on this thread.
void collect() {
  for (int i = 0; i < 3; ++i) eval(SExpression("(gc)"));
}

// Collections that the allocator starts by itself, which run no free hook.
void allocateUntilCollected() {
  // Each pair is garbage as soon as it is made. Three million of them, at two 8-byte words each,
  // come to about 48 MB, enough to make the allocator collect.
  eval(SExpression("(let loop ((i 0)) (when (< i 3000000) (cons i i) (loop (+ i 1))))"));
}

// Linux lists each thread of the process as one directory here; the test on the name skips "." and
// "..".
int threadCount() {
  int count = 0;
  DIR* tasks = opendir("/proc/self/task");
  while (dirent* entry = readdir(tasks))
    if (entry->d_name[0] != '.') ++count;
  closedir(tasks);
  return count;
}

}  // namespace

class SchemeNativeObjects : public ::testing::Test {
protected:
  // The static local registers the primitives once, when the suite is first set up, and not during
  // static initialisation.
  static void SetUpTestSuite() { static Definitions const definitions; }
};

TEST_F(SchemeNativeObjects, SmobPredicate) {
  struct {
    char const* expression;
    bool smob;
  } const cases[] = {
      {"(c++-smob? (make-stop-watch))", true}, {"(c++-smob? 5)", false},
      {"(c++-smob? 'symbol)", false},          {"(c++-smob? '(1 2))", false},
      {"(c++-smob? (make-probe))", true},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expression);
    EXPECT_EQ(eval(SExpression(c.expression)).toBool(), c.smob);
  }
  EXPECT_TRUE(eval(SExpression("(make-stop-watch)")).isSmob());
  EXPECT_FALSE(SExpression("(1)").isSmob());
}

TEST_F(SchemeNativeObjects, PrintingAndTypeNames) {
  auto* watch = new SmobbableStopWatch();
  define("printed-watch", *watch);
  EXPECT_EQ(eval(makeSymbol("printed-watch")).print(), "#<stop-watch at " + address(watch) + ">");
  EXPECT_EQ(printWithGuileWriter(*watch), "#<stop-watch at " + address(watch) + ">");
  auto* probe = new Probe();
  define("printed-probe", *probe);
  // `Probe` does not override printing, so it shows the general form, while the stop-watch prints
  // its own type name.
  EXPECT_EQ(probe->toSExpression().print(), "#<c++-smob " + address(probe) + ">");
  EXPECT_EQ(eval(SExpression("(c++-smob->type printed-watch)")).print(), "stop-watch");
  EXPECT_EQ(eval(SExpression("(c++-smob->type printed-probe)")).print(), "probe");
  EXPECT_TRUE(isAnInstanceOf<SmobbableStopWatch>(*watch));
  EXPECT_FALSE(isAnInstanceOf<SmobbableStopWatch>(*probe));
  // A plain number is simply not an instance. A cell whose object was deleted throws instead, as
  // `ObjectDeletedFromNativeCode` shows.
  EXPECT_FALSE(isAnInstanceOf<SmobbableStopWatch>(SExpression(3)));
  EXPECT_EQ(&SExpression(*watch).toSmobbable(), watch);
}

TEST_F(SchemeNativeObjects, StopWatchPrimitives) {
  eval(SExpression("(define watch (make-stop-watch))"));
  SExpression const first = eval(SExpression("(stop-watch->elapsed-seconds watch)"));
  EXPECT_TRUE(first.isFloat());
  EXPECT_GE(first.toFloat(), 0.0f);
  EXPECT_LT(first.toFloat(), 0.5f);
  // The sleep lasts at least 60 ms, so the lower bound of 0.06 is certain. After the reset the
  // reading must be under 0.06, which it could not be if the reset had no effect.
  std::this_thread::sleep_for(std::chrono::milliseconds(60));
  EXPECT_GE(eval(SExpression("(stop-watch->elapsed-seconds watch)")).toFloat(), 0.06f);
  EXPECT_TRUE(eval(SExpression("(reset-stop-watch! watch)")).isUnspecified());
  EXPECT_LT(eval(SExpression("(stop-watch->elapsed-seconds watch)")).toFloat(), 0.06f);
  // Two watches are never equal, even when made at nearly the same moment: `equal?` compares them
  // by identity.
  EXPECT_FALSE(eval(SExpression("(equal? (make-stop-watch) (make-stop-watch))")).toBool());
  EXPECT_TRUE(eval(SExpression("(eq? watch watch)")).toBool());
  EXPECT_TRUE(eval(SExpression("(equal? watch watch)")).toBool());
}

TEST_F(SchemeNativeObjects, WrongArgumentsOfPrimitives) {
  struct {
    char const* expression;
    char const* key;
    char const* message;
  } const cases[] = {
      {"(reset-stop-watch! 5)", "wrong-type-arg", "error caught from Lisp"},
      {"(stop-watch->elapsed-seconds 'symbol)", "wrong-type-arg", "error caught from Lisp"},
      {"(reset-stop-watch! (make-probe))", "wrong-type-arg", "error caught from Lisp"},
      {"(probe-kept (make-stop-watch))", "wrong-type-arg", "wrong type"},
      {"(probe-kept \"text\")", "wrong-type-arg", "error caught from Lisp"},
      {"(probe-to-class 5)", "wrong-type-arg", "wrong type"},
      {"(probe-to-class (make-stop-watch))", "wrong-type-arg", "wrong type"},
  };
  for (auto const& c : cases) {
    SCOPED_TRACE(c.expression);
    SchemeException const error = caught([&] { eval(SExpression(c.expression)); });
    EXPECT_EQ(errorKey(error), c.key);
    EXPECT_EQ(errorMessage(error), c.message);
  }
  EXPECT_EQ(eval(SExpression("(probe-kept (make-probe))")).toString(), "made in Scheme");
}

TEST_F(SchemeNativeObjects, ObjectDeletedFromNativeCode) {
  static int deletions;  // outlives the test: late frees still count here
  deletions = 0;
  auto* probe = new Probe(makeString("soon gone"), &deletions);
  define("deleted-probe", *probe);
  // A second handle on the same cell, taken while the object still exists. After the delete both
  // the Scheme variable and this handle must find a cell that is still a smob but no longer has an
  // object.
  SExpression const cell = *probe;
  delete probe;
  EXPECT_TRUE(eval(SExpression("(c++-smob? deleted-probe)")).toBool());
  EXPECT_TRUE(cell.isSmob());
  char const* const expressions[] = {
      "(object->string deleted-probe)",
      "(probe-kept deleted-probe)",
      "(probe-to-class deleted-probe)",
      "(reset-stop-watch! deleted-probe)",
      "(with-output-to-string (lambda () (display (list 1 deleted-probe))))",
  };
  for (char const* expression : expressions) {
    SCOPED_TRACE(expression);
    SchemeException const error = caught([&] { eval(SExpression(expression)); });
    EXPECT_EQ(errorKey(error), "destroyed-from-c++");
    EXPECT_EQ(errorMessage(error), "the smob was destroyed from C++");
  }
  EXPECT_EQ(errorKey(caught([&] { cell.print(); })), "destroyed-from-c++");
  EXPECT_THROW(cell.toSmobbable(), PrimitiveError);
  EXPECT_THROW(isAnInstanceOf<Probe>(cell), PrimitiveError);
  // Its cell is collected later without deleting anything.
  eval(SExpression("(set! deleted-probe #f)"));
  runFinalizers();
  collect();
  runFinalizers();
  // The one deletion is the explicit `delete` above. A finaliser that deleted again would make it
  // two.
  EXPECT_EQ(deletions, 1);
}

TEST_F(SchemeNativeObjects, MarkedValuesSurviveCollectionsAndFreesRunOnTheMainThread) {
  int const count = 2000;
  static int deletions;  // outlives the test: late frees still count here
  deletions = 0;
  // The collector does not follow these raw pointers; they are kept only to inspect the probes
  // later. Reachability comes from `holder`, and after `define` from the Scheme variable alone.
  std::vector<Probe*> probes;
  SExpression holder = eol;
  for (int i = 0; i < count; ++i) {
    // The value is reachable only through the probe's mark hook.
    auto* probe = new Probe(list(makeString("value " + std::to_string(i)), SExpression(i)), &deletions);
    probes.push_back(probe);
    holder = cons(*probe, holder);
  }
  define("probe-holder", holder);
  holder = eol;
  // Ends the protection that new objects have until the loop's next turn, so from here on the
  // probes survive only by being marked.
  runFinalizers();
  // Each round allocates 40000 pairs and then collects. Memory of a value freed too early would
  // soon be reused, and the comparison below would show it.
  for (int round = 0; round < 20; ++round) {
    eval(SExpression("(let loop ((i 0) (l '())) (if (< i 20000) (loop (+ i 1) (cons (list i) l))))"));
    eval(SExpression("(gc)"));
  }
  runFinalizers();
  EXPECT_EQ(deletions, 0);
  for (int i = 0; i < count; ++i)
    ASSERT_EQ(probes[i]->kept.print(), "(\"value " + std::to_string(i) + "\" " + std::to_string(i) + ")");

  eval(SExpression("(set! probe-holder #f)"));
  probes.clear();
  runFinalizers();
  allocateUntilCollected();
  // Free hooks wait for the program's loop.
  EXPECT_EQ(deletions, 0);
  runFinalizers();
  // Guile's collector scans the stack conservatively, so a stale word may keep some probes alive.
  // The test therefore asks for more than 1800 of the 2000.
  EXPECT_GT(deletions, count * 9 / 10);
  EXPECT_EQ(probesDestroyedElsewhere, 0);
  // Finalisation must not have started a thread of its own.
  EXPECT_EQ(threadCount(), 1);
}

TEST_F(SchemeNativeObjects, ObjectUnderConstructionIsNotFinalised) {
  static int deletions;  // outlives the test: late frees still count here
  deletions = 0;
  // Nothing in Scheme references the new cells while native code still
  // works with the objects.
  std::vector<Probe*> young;
  for (int i = 0; i < 500; ++i) young.push_back(new Probe(makeString("young"), &deletions));
  collect();
  // This first turn deletes nothing, because the cells were still protected during the collection
  // before it. It does lift that protection, so the later collections can take them.
  runFinalizers();
  EXPECT_EQ(deletions, 0);
  for (Probe* probe : young) ASSERT_EQ(probe->kept.toString(), "young");
  // After the loop's next turn they belong to the collector like any cell.
  young.clear();
  collect();
  runFinalizers();
  collect();
  runFinalizers();
  EXPECT_GT(deletions, 450);
}

TEST_F(SchemeNativeObjects, ScriptStopWatchesBelongToTheCollector) {
  std::function<int()> const liveWatches = [] {
    return eval(SExpression("(length (filter c++-smob? (list (make-stop-watch))))")).toInt();
  };
  ASSERT_EQ(liveWatches(), 1);
  // Probes made in Scheme carry no counter of their own, so the global one is reset and used.
  destroyedProbes = 0;
  eval(SExpression("(let loop ((i 0)) (when (< i 1000) (make-probe) (loop (+ i 1))))"));
  runFinalizers();
  collect();
  runFinalizers();
  EXPECT_GT(destroyedProbes, 900);
}

TEST_F(SchemeNativeObjects, ForkedChildKeepsUsingTheInterpreter) {
  // A fork copies only the calling thread. A lock held by another thread at that moment would stay
  // locked in the child for good.
  EXPECT_EQ(threadCount(), 1);
  pid_t const child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The exit status tells the parent what happened: 0 for success, 2 for a wrong result, 3 for
    // an exception.
    int status = 0;
    try {
      for (int i = 0; i < 200; ++i) new Probe(list(makeString("child"), SExpression(i)));
      collect();
      runFinalizers();
      collect();
      status = eval(SExpression("(length (iota 1000))")).toInt() == 1000 ? 0 : 2;
    } catch (...) {
      status = 3;
    }
    // Leaves without exit handlers or the test runner's own shutdown, which belong to the parent.
    _exit(status);
  }
  // -1 reads as neither exited nor signalled, so it still stands if the child was never reaped.
  // The loop waits up to 200 times 50 ms, about ten seconds, before the child is killed and
  // reaped.
  int status = -1;
  for (int waited = 0; waited < 200 && waitpid(child, &status, WNOHANG) == 0; ++waited)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (!WIFEXITED(status) && !WIFSIGNALED(status)) {
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    FAIL() << "the forked child hung";
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
}
