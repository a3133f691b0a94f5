// Delayed and periodic events: order, delivery, cancelling, bounds.
#include "Agenda.h"
#include "WorldTestSupport.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <cmath>
#include <limits>
#include <thread>

using namespace worldtest;

namespace {

// The division is done in float and then widened. The value is about 22.2 ms and lies roughly half
// a billionth above 1.0 / 45.0 worked out in double.
double const cycle = 1.0f / 45.0f;

void waitSeconds(double seconds) { std::this_thread::sleep_for(std::chrono::duration<double>(seconds)); }

// The leading quote makes the text data: event("(a)") answers the list (a) instead of calling a.
// The text is read anew on each call, so two calls give equal but separate lists.
scheme::SExpression event(char const* text) { return run(std::string("'") + text); }

// The receivers and events of every task due now, in delivery order.
std::string deliverDue(Agenda& agenda) {
  std::string delivered;
  // Asks again after each delivery, so a task that falls due while the loop runs is taken too. A
  // periodic task does not keep the loop going as long as its period is longer than the loop
  // takes.
  while (agenda.isThereATaskToExecuteNow()) {
    Task const task = agenda.nextTaskToExecuteNow();
    delivered += std::to_string(task.receiverId) + task.event.print();
  }
  return delivered;
}

// In each case one field decides, and the lower-ranking fields that differ point the other way. In
// the first, time 1 beats time 2 although receiver 9, event (b) and period 5 would all sort later.
TEST(TaskTest, OrderIsTimeThenReceiverThenPrintedEventThenPeriod) {
  struct Case {
    Task earlier, later;
  };
  scheme::SExpression const a = event("(a)"), b = event("(b)");
  for (Case const& c : {Case{Task(1, 9, b, 5), Task(2, 1, a, 1)}, Case{Task(1, 1, b, 5), Task(1, 2, a, 1)},
                        Case{Task(1, 1, a, 5), Task(1, 1, b, 1)}, Case{Task(1, 1, a, 1), Task(1, 1, a, 5)}}) {
    EXPECT_TRUE(c.earlier < c.later);
    EXPECT_FALSE(c.later < c.earlier);
    EXPECT_TRUE(c.earlier <= c.later);
    EXPECT_TRUE(c.later > c.earlier);
    EXPECT_TRUE(c.later >= c.earlier);
    EXPECT_TRUE(c.earlier != c.later);
  }
  // The two events are separate lists with the same text, so equality goes by what an event
  // prints, not by which object it is.
  EXPECT_TRUE(Task(1, 1, a, 1) == Task(1, 1, event("(a)"), 1));
  EXPECT_TRUE(Task(1, 1, a, 1) <= Task(1, 1, a, 1));
  EXPECT_FALSE(Task(1, 1, a, 1) > Task(1, 1, a, 1));
}

TEST(AgendaTest, EventsAreDeliveredInTimeOrderOnceDue) {
  Agenda agenda;
  // Scheduled latest first, so the delivery order cannot come from the order of the calls.
  agenda.schedule(7, event("(late)"), 0.4, -1);
  agenda.schedule(8, event("(soon)"), 0.3, -1);
  agenda.schedule(9, event("(zero)"), 0, -1);
  EXPECT_FALSE(agenda.isThereATaskToExecuteNow()) << "a delay of 0 waits one cycle";
  EXPECT_THROW(agenda.nextTaskToExecuteNow(), NoTaskToExecuteException);
  // About 27 ms: past the one cycle given to the delay of 0, well before the delays of 0.3 and
  // 0.4.
  waitSeconds(cycle + 0.005);
  EXPECT_EQ(deliverDue(agenda), "9(zero)");
  waitSeconds(0.45);
  EXPECT_EQ(deliverDue(agenda), "8(soon)7(late)");
  EXPECT_EQ(agenda.waitingTasksNo(), 0u);
  EXPECT_THROW(agenda.getNextTaskToExecute(), NoTaskToExecuteException);
}

TEST(AgendaTest, ShortDelaysGetOneCycleMore) {
  Agenda agenda;
  // The agenda reads its clock somewhere between these two readings, so the due time must lie
  // between before + 0.0322 and after + 0.0322, that is 0.01 plus one cycle. The 1e-9 absorbs
  // rounding.
  double const before = agenda.now();
  agenda.schedule(1, event("(a)"), 0.01, -1);
  double const after = agenda.now();
  double const due = agenda.getNextTaskToExecute().time;
  EXPECT_GE(due, before + 0.01 + cycle - 1e-9);
  EXPECT_LE(due, after + 0.01 + cycle + 1e-9);
}

TEST(AgendaTest, APeriodicEventComesBackCountedFromItsDelivery) {
  Agenda agenda;
  agenda.schedule(3, event("(tick)"), 0, 0.05);
  waitSeconds(cycle + 0.005);
  // Read before the delivery, so it is a lower bound for the moment from which the period of 0.05
  // is counted.
  double const deliveredAt = agenda.now();
  EXPECT_EQ(deliverDue(agenda), "3(tick)");
  ASSERT_EQ(agenda.waitingTasksNo(), 1u);
  // Looking at the next task neither removes it nor needs it to be due. The reference is used
  // before the next delivery changes the agenda.
  Task const& next = agenda.getNextTaskToExecute();
  EXPECT_GE(next.time, deliveredAt + 0.05);
  EXPECT_EQ(next.period, 0.05);
  waitSeconds(0.06);
  EXPECT_EQ(deliverDue(agenda), "3(tick)");
  agenda.descheduleTasks(3, "tick");
  EXPECT_EQ(agenda.waitingTasksNo(), 0u);
}

TEST(AgendaTest, NegativeDelaysAndPeriodsAreBounded) {
  Agenda agenda;
  // Taken literally, a delay of -10 would be due at once. The period of -5 is stored as -1, the
  // value for a single delivery.
  agenda.schedule(1, event("(a)"), -10, -5);
  EXPECT_FALSE(agenda.isThereATaskToExecuteNow()) << "a negative delay counts as 0";
  waitSeconds(cycle + 0.005);
  Task const task = agenda.nextTaskToExecuteNow();
  EXPECT_EQ(task.period, -1);
  EXPECT_EQ(agenda.waitingTasksNo(), 0u) << "a negative period delivers once";
}

TEST(AgendaTest, DelaysAndPeriodsMustBeFinite) {
  Agenda agenda;
  double const nan = std::numeric_limits<double>::quiet_NaN();
  double const infinity = std::numeric_limits<double>::infinity();
  // Minus infinity is refused, unlike the finite -10 above, which is raised to 0.
  for (auto [delay, period] : {std::pair{nan, -1.0}, std::pair{infinity, -1.0}, std::pair{-infinity, -1.0},
                               std::pair{1.0, nan}, std::pair{1.0, infinity}})
    EXPECT_THROW(agenda.schedule(1, event("(a)"), delay, period), InvalidTaskTimeException);
  EXPECT_EQ(agenda.waitingTasksNo(), 0u);
}

TEST(AgendaTest, CancellingTakesOneNameOfOneReceiver) {
  Agenda agenda;
  agenda.schedule(5, event("(ring 1)"), 1, -1);
  agenda.schedule(5, event("(ring 2)"), 2, 1);
  agenda.schedule(5, event("(bell)"), 1, -1);
  agenda.schedule(6, event("(ring 1)"), 1, -1);
  // Matches the receiver and the first symbol of the event, whatever its arguments or period, so
  // (ring 1) and the periodic (ring 2) of receiver 5 both go.
  agenda.descheduleTasks(5, "ring");
  std::string left;
  // The remaining tasks are due a second ahead, so they are read and then cancelled instead of
  // being delivered. The two differ in receiver, so a cancel takes one at a time.
  while (agenda.waitingTasksNo() > 0) {
    Task const& first = agenda.getNextTaskToExecute();
    left += std::to_string(first.receiverId) + first.event.print();
    agenda.descheduleTasks(first.receiverId, scheme::car(first.event).toSymbol());
  }
  EXPECT_EQ(left, "5(bell)6(ring 1)");
}

TEST(AgendaTest, EqualTasksAreEachCancelledOnce) {
  Agenda agenda;
  scheme::SExpression const ring = event("(ring)");
  // Two tasks share one list and the third has an equal list of its own; one cancel must remove
  // all three.
  agenda.schedule(5, ring, 1, -1);
  agenda.schedule(5, ring, 1, -1);
  agenda.schedule(5, event("(ring)"), 1, -1);
  agenda.descheduleTasks(5, "ring");
  EXPECT_EQ(agenda.waitingTasksNo(), 0u);
  agenda.schedule(1, ring, 1, -1);
  agenda.schedule(2, ring, 1, -1);
  agenda.descheduleAllTasks();
  EXPECT_EQ(agenda.waitingTasksNo(), 0u);
}

TEST(AgendaTest, AWaitingEventStaysAliveUntilItsLastTaskIsGone) {
  Agenda agenda;
  {
    // The event is reachable from the two tasks alone.
    scheme::SExpression const shared = run("(list 'ring (make-string 64 #\\a) (list 1 2 3))");
    agenda.schedule(1, shared, 0, -1);
    agenda.schedule(2, shared, 0.2, -1);
  }
  waitSeconds(cycle + 0.005);
  EXPECT_EQ(deliverDue(agenda).substr(0, 6), "1(ring");
  // Each round allocates 20000 short strings and forces a collection. Had the waiting event been
  // freed, its memory would probably be reused and the text below would differ.
  for (int i = 0; i < 3; ++i) {
    run("(let loop ((n 0) (garbage '())) (if (< n 20000) (loop (+ n 1) (cons (make-string 16) garbage))))");
    scm_gc();
  }
  EXPECT_EQ(agenda.getNextTaskToExecute().event.print(),
            "(ring \"" + std::string(64, 'a') + "\" (1 2 3))");
}

TEST(AgendaTest, AnEventChangedInPlaceAfterSchedulingDoesNoHarm) {
  Agenda agenda;
  // Built with list because the test changes it in place. Both tasks below hold this same list.
  run("(define changing (list 'ring 1))");
  agenda.schedule(1, run("changing"), 0, -1);
  agenda.schedule(2, run("changing"), 0, -1);
  // The printed event takes part in the order of tasks, so this alters the sort key of tasks that
  // are already waiting.
  run("(set-car! (cdr changing) (make-string 10 #\\b))");
  waitSeconds(cycle + 0.005);
  EXPECT_EQ(deliverDue(agenda), "1(ring \"bbbbbbbbbb\")2(ring \"bbbbbbbbbb\")");

  run("(define renamed (list 'bell))");
  agenda.schedule(3, run("renamed"), 1, 1);
  agenda.schedule(3, event("(bell)"), 1, 1);
  // The first element is now a string, so cancelling meets an event without a symbol as its name.
  // It must pass over that one and still find the other (bell).
  run("(set-car! renamed \"not a name\")");
  agenda.descheduleTasks(3, "bell");
  ASSERT_EQ(agenda.waitingTasksNo(), 1u);
  EXPECT_EQ(agenda.getNextTaskToExecute().event.print(), "(\"not a name\")");
  agenda.descheduleAllTasks();
}

}  // namespace

namespace {

// In a fresh process, so that the agenda meets `without` for the first time:
// unbound, it fails the operation that needs it and changes nothing; bound
// again, the next call finds it.
int withoutIsNeededByTakingAndCancelling() {
  // Keeps the procedure reachable under a second name, so that it can be bound again further down.
  run("(define saved-without without)");
  run("(variable-unset! (module-variable (current-module) 'without))");
  Agenda agenda;
  agenda.schedule(5, event("(ring)"), 0, -1);
  bool cancelRefused = false;
  try {
    agenda.descheduleTasks(5, "ring");
  } catch (scheme::SchemeException const&) {
    cancelRefused = true;
  }
  // By now the task is certainly due, so the refusal that follows comes from the unbound name and
  // not from the time.
  waitSeconds(2 * cycle);
  bool takeRefused = false;
  try {
    agenda.nextTaskToExecuteNow();
  } catch (scheme::SchemeException const&) {
    takeRefused = true;
  }
  // One task must still wait after both refusals. The exit codes 1, 2 and 3 tell which stage
  // failed.
  if (!cancelRefused || !takeRefused || agenda.waitingTasksNo() != 1) return 1;
  run("(define without saved-without)");
  if (deliverDue(agenda) != "5(ring)") return 2;
  agenda.schedule(5, event("(ring)"), 1, -1);
  agenda.descheduleTasks(5, "ring");
  return agenda.waitingTasksNo() == 0 ? 0 : 3;
}

TEST(AgendaDeathTest, WithoutIsLookedUpWhenFirstNeeded) {
  // This style runs the test program again for the child process. A plain fork would inherit
  // whatever the agenda had already looked up in earlier tests.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(std::exit(withoutIsNeededByTakingAndCancelling()), testing::ExitedWithCode(0), "");
}

}  // namespace
