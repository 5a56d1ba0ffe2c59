// The places of the listener's threads (see RunSlots.h).
#include "host/RunSlots.h"

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <string_view>

namespace korvella {

namespace {

// A thread's state as the kernel shows it: the letter after the name in parentheses (which may hold any byte, so
// the last closing one ends it). "R" is running or ready to run; the other letters are waits of some kind.
constexpr std::string_view ThreadsFolder = "/proc/self/task/";
constexpr std::string_view StatFile = "/stat";
constexpr char RunningState = 'R';

class TReadOnlyFile {
 public:
  explicit TReadOnlyFile(const char* Path) : FFd(::open(Path, O_RDONLY | O_CLOEXEC)) {}
  ~TReadOnlyFile() {
    if (FFd >= 0) ::close(FFd);
  }
  TReadOnlyFile(const TReadOnlyFile&) = delete;
  TReadOnlyFile& operator=(const TReadOnlyFile&) = delete;
  ssize_t Read(char* Buffer, std::size_t Size) const { return FFd < 0 ? -1 : ::read(FFd, Buffer, Size); }

 private:
  int FFd;
};

int CurrentThreadId() {
  thread_local const int Id = static_cast<int>(::gettid());
  return Id;
}

// The thread's own index, for Enter and Leave; each thread serves one listener.
thread_local const TRunSlots* tOwner = nullptr;
thread_local int tIndex = 0;
thread_local bool tLent = false;

}  // namespace

TRunSlots::TRunSlots(int Active, int Threads, std::chrono::milliseconds Period)
    : FPeriod(Period),
      FStates(static_cast<std::size_t>(Threads)),
      FThreadIds(static_cast<std::size_t>(Threads)),
      FFreePlaces(Active) {
  for (auto& State : FStates) State = Idle;
  for (auto& Id : FThreadIds) Id = 0;
  if (Threads > Active) FWatch = std::thread([this] { Watch(); });
}

TRunSlots::~TRunSlots() { Stop(); }

bool TRunSlots::Acquire(int Index) {
  tOwner = this;
  tIndex = Index;
  tLent = false;
  FThreadIds[static_cast<std::size_t>(Index)].store(CurrentThreadId(), std::memory_order_relaxed);
  std::unique_lock Lock(FMutex);
  FFree.wait(Lock, [this] { return FStopping || FFreePlaces > 0; });
  if (FStopping) return false;
  --FFreePlaces;
  return true;
}

void TRunSlots::Release() {
  {
    std::lock_guard Guard(FMutex);
    ++FFreePlaces;
  }
  FFree.notify_one();
}

void TRunSlots::Enter() {
  if (tOwner != this) return;
  FStates[static_cast<std::size_t>(tIndex)].store(FRound.load(std::memory_order_relaxed), std::memory_order_relaxed);
}

void TRunSlots::Leave() {
  if (tOwner != this) return;
  if (FStates[static_cast<std::size_t>(tIndex)].exchange(Idle) == Lent) tLent = true;
}

bool TRunSlots::HoldsPlace() const { return tOwner == this && !tLent; }

void TRunSlots::Stop() {
  {
    std::lock_guard Guard(FMutex);
    FStopping = true;
  }
  FFree.notify_all();
  FTick.notify_all();
  if (FWatch.joinable() && FWatch.get_id() != std::this_thread::get_id()) FWatch.join();
}

// Each round lends the places of the threads whose handler began before the round that ended and that the kernel
// has asleep: they have waited for at least one period. The exchange settles a race with Leave: either the thread
// sees Lent and acquires again, or the place was never lent. A handler found running is looked at again next round.
// An idle server is woken less still: after IdleRounds rounds without a handler under way the watch sleeps
// IdleStretch periods, so a handler that blocks right after a quiet spell is lent out that much later.
void TRunSlots::Watch() {
  int idleRounds = 0;
  std::unique_lock Lock(FMutex);
  for (;;) {
    const auto period = idleRounds >= IdleRounds ? FPeriod * IdleStretch : FPeriod;
    if (FTick.wait_for(Lock, period, [this] { return FStopping; })) return;
    Lock.unlock();
    const std::int64_t Ended = FRound.fetch_add(1, std::memory_order_relaxed);
    bool busy = false;
    for (std::size_t Index = 0; Index < FStates.size(); ++Index) {
      auto& State = FStates[Index];
      std::int64_t Began = State.load(std::memory_order_relaxed);
      if (Began != Idle) busy = true;
      if (Began < FirstRound || Began >= Ended) continue;
      if (!Waiting(FThreadIds[Index].load(std::memory_order_relaxed))) continue;
      if (State.compare_exchange_strong(Began, Lent)) Release();
    }
    idleRounds = busy ? 0 : idleRounds + 1;
    Lock.lock();
  }
}

bool TRunSlots::Waiting(int ThreadId) {
  if (ThreadId <= 0) return true;
  const std::string Path = std::string(ThreadsFolder) + std::to_string(ThreadId) + std::string(StatFile);
  char Text[1024];
  const ssize_t Size = TReadOnlyFile(Path.c_str()).Read(Text, sizeof Text);
  if (Size <= 0) return true;
  const std::string_view Stat(Text, static_cast<std::size_t>(Size));
  const std::size_t NameEnd = Stat.rfind(')');
  if (NameEnd == std::string_view::npos || NameEnd + 2 >= Stat.size()) return true;
  return Stat[NameEnd + 2] != RunningState;
}

}  // namespace korvella
