/*
 * Replays server stops against one job in an in-memory JobStore to check which stops are charged
 * to it. Each stop claims, starts or releases the job as its phase says, then calls recover(). The
 * job must be back in Queued before the next stop. A stop leaves a reason in interruptions(), and
 * uncharged reasons contain "not counted". The table shows a kill from outside weighs a third of a
 * crash.
 */
#include <gtest/gtest.h>

#include <string>

#include "new_job.h"
#include "store/job_store.h"

namespace quorvel {
namespace {

// One stop of the server while the job is in `phase`.
// Killed: running, stopped from outside (no crash).
enum class Phase { Running, Claimed, Queued, Released, Killed };

// counted is the number of reasons without "not counted".
struct AttemptsCase {
  const char* name;
  int max_attempts;
  std::vector<Phase> stops;
  JobStatus status;  // after the last stop
  int counted;       // stops counted against the job
};

class JobAttempts : public ::testing::TestWithParam<AttemptsCase> {};

// Each stop uses a fresh owner, so a claim from an earlier run cannot be mistaken for the current
// one.
TEST_P(JobAttempts, OnlyStopsWhileRunningCount) {
  const auto& c = GetParam();
  Database db(":memory:");
  JobStore store(db);
  store.create(testing::uploaded_job("a"));
  int run = 0;
  for (const Phase phase : c.stops) {
    ASSERT_EQ(store.get("a")->status, JobStatus::Queued) << "stop " << run;
    const std::string owner = "run-" + std::to_string(++run);
    if (phase != Phase::Queued) {
      ASSERT_TRUE(store.claim(owner, 60));
    }
    if (phase == Phase::Running || phase == Phase::Killed) store.mark_running("a", owner);
    // A released job returns to the queue without recover(), so it leaves no reason.
    if (phase == Phase::Released) {
      store.mark_running("a", owner);
      ASSERT_TRUE(store.release("a", owner));  // a clean stop
      continue;
    }
    store.recover(true, c.max_attempts,
                  phase == Phase::Killed ? JobStore::StopCause::Outside : JobStore::StopCause::Crashed);
  }
  const auto record = store.get("a");
  EXPECT_EQ(record->status, c.status);
  const auto reasons = store.interruptions("a");
  int counted = 0;
  // Each reason adds 1 when it lacks "not counted". Claimed-only stops still leave a reason, but
  // an uncharged one.
  for (const auto& r : reasons) counted += r.find("not counted") == std::string::npos;
  EXPECT_EQ(counted, c.counted);
  // Every unclean stop of a claimed job leaves its reason.
  int unclean = 0;
  for (const Phase p : c.stops) unclean += p == Phase::Running || p == Phase::Claimed || p == Phase::Killed;
  EXPECT_EQ(static_cast<int>(reasons.size()), unclean);
  if (c.status == JobStatus::Failed) {
    // The failure message reports how many stops were counted, for example "5 times" in the mixed
    // case, not a weighted total.
    EXPECT_NE(record->error->find(std::to_string(c.counted) + " times"), std::string::npos) << *record->error;
    EXPECT_NE(record->error->find("the server stopped during"), std::string::npos) << *record->error;
  }
}

using P = Phase;
// With three attempts, three crashes fail the job, eight kills do not and nine do. So one kill
// costs a third of a crash: two crashes and one kill weigh 2⅓ and stay queued, while two crashes
// and three kills weigh 3 and fail.
INSTANTIATE_TEST_SUITE_P(
    Cases, JobAttempts,
    ::testing::Values(
        AttemptsCase{"two_crashes_leave_it_queued", 3, {P::Running, P::Running}, JobStatus::Queued, 2},
        AttemptsCase{"third_crash_fails_it", 3, {P::Running, P::Running, P::Running}, JobStatus::Failed, 3},
        AttemptsCase{"claimed_but_not_started_is_free",
                     3,
                     {P::Claimed, P::Claimed, P::Claimed, P::Running},
                     JobStatus::Queued,
                     1},
        AttemptsCase{
            "queued_jobs_are_not_charged", 3, {P::Queued, P::Queued, P::Queued, P::Running}, JobStatus::Queued, 1},
        AttemptsCase{"clean_stops_are_not_charged",
                     3,
                     {P::Released, P::Released, P::Released, P::Running},
                     JobStatus::Queued,
                     1},
        AttemptsCase{"one_attempt_fails_at_once", 1, {P::Running}, JobStatus::Failed, 1},
        AttemptsCase{"five_attempts", 5, {P::Running, P::Running, P::Running, P::Running}, JobStatus::Queued, 4},
        AttemptsCase{"kills_from_outside_use_less", 3, std::vector<Phase>(8, P::Killed), JobStatus::Queued, 8},
        AttemptsCase{"nine_kills_fail_it", 3, std::vector<Phase>(9, P::Killed), JobStatus::Failed, 9},
        AttemptsCase{"two_crashes_and_a_kill_leave_it", 3, {P::Running, P::Killed, P::Running}, JobStatus::Queued, 3},
        AttemptsCase{"two_crashes_and_three_kills_fail_it",
                     3,
                     {P::Killed, P::Running, P::Killed, P::Running, P::Killed},
                     JobStatus::Failed,
                     5}),
    [](const auto& info) { return std::string(info.param.name); });

// The reason keeps the stage text and the progress 0.42 written as "42 %". recover(true) relies on
// its default attempts and cause.
TEST(JobAttempts, ReasonSaysWhatTheJobWasDoing) {
  Database db(":memory:");
  JobStore store(db);
  store.create(testing::uploaded_job("a"));
  ASSERT_TRUE(store.claim("w", 60));
  store.mark_running("a", "w");
  store.set_progress("a", "w", 0.42, "Recognising speech");
  store.recover(true);
  const auto reasons = store.interruptions("a");
  ASSERT_EQ(reasons.size(), 1u);
  EXPECT_NE(reasons[0].find("Recognising speech"), std::string::npos) << reasons[0];
  EXPECT_NE(reasons[0].find("42 %"), std::string::npos) << reasons[0];
  // The next run starts fresh: its progress is not the stopped run's.
  EXPECT_EQ(store.get("a")->progress, 0);
}

}  // namespace
}  // namespace quorvel
