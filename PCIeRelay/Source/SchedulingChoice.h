// How a new thread is scheduled, decided from the outcome of raising the real-time limit.
#ifndef BRANTEL_SCHEDULING_CHOICE_H
#define BRANTEL_SCHEDULING_CHOICE_H

namespace Brantel {

// Hard real-time priority limit requested alongside a thread's own priority.
constexpr int kRealTimePriorityHardLimit = 93;

enum class RealTimeLimitResult { Raised, NoPermission, OtherFailure };

enum class SchedulingPolicy { Inherited, RoundRobin, TimeSharing };

struct SchedulingChoice {
    SchedulingPolicy policy;
    int priority;
};

// Without permission the thread keeps the creator's scheduling; any other outcome (the
// platform may still grant the priority, e.g. to a privileged process) asks explicitly.
constexpr SchedulingChoice chooseScheduling(RealTimeLimitResult limit, int priority)
{
    if (limit == RealTimeLimitResult::NoPermission) {
        return SchedulingChoice{SchedulingPolicy::Inherited, 0};
    }
    if (priority > 0) {
        return SchedulingChoice{SchedulingPolicy::RoundRobin, priority};
    }
    return SchedulingChoice{SchedulingPolicy::TimeSharing, 0};
}

}  // namespace Brantel

#endif
