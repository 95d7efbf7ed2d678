// Bytes of a file seen in place, through a read-only mapping. A mapped page
// that cannot be had (the file was cut short beneath the mapping, or the
// disk failed) raises SIGBUS on the thread that touches it; while a view is
// in use, that thread's handler jumps back out of it, and the view fails as
// a read would have.
#include <setjmp.h>
#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/platform.h"
#include "platform/posix/wide_types.h"

namespace catpack::platform {

namespace {

// Where the calling thread goes back to when the view it uses fails.
thread_local sigjmp_buf* viewInUse = nullptr;

struct sigaction busErrorBefore {};

void onBusError(int, siginfo_t*, void*) {
  if (viewInUse != nullptr) siglongjmp(*viewInUse, 1);
  // Not a view's page: the signal takes the effect it had before views
  // were used.
  ::sigaction(SIGBUS, &busErrorBefore, nullptr);
  ::raise(SIGBUS);
}

bool catchBusErrors() {
  struct sigaction action {};
  action.sa_sigaction = onBusError;
  // Not held back while the handler runs, as it leaves by a jump that
  // keeps the signal mask.
  action.sa_flags = SA_SIGINFO | SA_NODEFER;
  sigemptyset(&action.sa_mask);
  return ::sigaction(SIGBUS, &action, &busErrorBefore) == 0;
}

// Runs `use` on the bytes; false when one of them could not be had.
bool useGuarded(const unsigned char* bytes, std::size_t count, const ViewedBytesUser& use) {
  sigjmp_buf back;
  if (sigsetjmp(back, 0) != 0) {
    viewInUse = nullptr;
    return false;
  }
  viewInUse = &back;
  use(bytes, count);
  viewInUse = nullptr;
  return true;
}

}  // namespace

ViewOutcome viewBytes(Descriptor file, std::uint64_t offset, std::size_t count,
                      const ViewedBytesUser& use) {
  static const bool catching = catchBusErrors();
  if (!catching || count == 0) return ViewOutcome::notViewable;
  const auto page = static_cast<std::uint64_t>(::sysconf(_SC_PAGESIZE));
  const std::uint64_t start = offset - offset % page;
  const std::size_t length = count + static_cast<std::size_t>(offset - start);
  void* mapping = ::mmap(nullptr, length, PROT_READ, MAP_SHARED, file, static_cast<off_t>(start));
  if (mapping == MAP_FAILED) return ViewOutcome::notViewable;
  const bool used =
      useGuarded(static_cast<const unsigned char*>(mapping) + (offset - start), count, use);
  ::munmap(mapping, length);
  return used ? ViewOutcome::viewed : ViewOutcome::failed;
}

}  // namespace catpack::platform
