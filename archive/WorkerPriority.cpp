// The worker's CPU and I/O priorities (setpriority, ioprio_set).

#include "archive/WorkerPriority.h"

#include <linux/ioprio.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace archive {
namespace {

constexpr int kNice = 19;
constexpr int kLowestBestEffort = 7;

// A failure (a kernel without I/O classes) leaves the priority as it was:
// the work is the same, only less polite.
void setIoPriority(int ioClass, int level)
{
    ::syscall(SYS_ioprio_set, IOPRIO_WHO_PROCESS, ::gettid(), IOPRIO_PRIO_VALUE(ioClass, level));
}

} // namespace

void lowerThreadPriority()
{
    ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), kNice);
    ioPriorityLow();
}

void ioPriorityIdle() { setIoPriority(IOPRIO_CLASS_IDLE, 0); }

void ioPriorityLow() { setIoPriority(IOPRIO_CLASS_BE, kLowestBestEffort); }

} // namespace archive
