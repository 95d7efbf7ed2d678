// Bytes of a file seen in place: the range asked for, whatever its offset,
// a clean failure when the file is cut short beneath the view, and bus
// errors of other causes left as they were.
#include <gtest/gtest.h>

#include <signal.h>

#include <csignal>
#include <cstdlib>
#include <string>

#include "platform/platform.h"
#include "support/temp_folder.h"

namespace catpack {
namespace {

using testing::TempFolder;

// The bytes a view of `count` bytes at `offset` shows, and its outcome.
platform::ViewOutcome view(platform::Descriptor file, std::uint64_t offset, std::size_t count,
                           std::string& seen) {
  return platform::viewBytes(file, offset, count, [&seen](const unsigned char* bytes, std::size_t length) {
    seen.assign(reinterpret_cast<const char*>(bytes), length);
  });
}

TEST(ViewBytes, ShowsTheRangeAskedForAtAnyOffset) {
  TempFolder folder;
  const std::string bytes = testing::randomBytes(3 * 65536 + 100, 1);
  folder.write("data", bytes);
  const platform::Descriptor file = platform::openForReading(folder.at("data"));
  ASSERT_NE(file, platform::noDescriptor);
  for (const std::uint64_t offset : {0ull, 1ull, 4097ull, 65536ull, 3 * 65536ull}) {
    std::string seen;
    const platform::ViewOutcome outcome = view(file, offset, 100, seen);
#ifdef _WIN32
    EXPECT_EQ(outcome, platform::ViewOutcome::notViewable);
#else
    ASSERT_EQ(outcome, platform::ViewOutcome::viewed) << offset;
    EXPECT_EQ(seen, bytes.substr(offset, 100)) << offset;
#endif
  }
  std::string seen;
  EXPECT_EQ(view(file, 5, 0, seen), platform::ViewOutcome::notViewable);
  platform::closeDescriptor(file);
}

#ifndef _WIN32
TEST(ViewBytes, AFileCutShortBeneathTheViewFailsItAndNothingElse) {
  TempFolder folder;
  const std::string bytes = testing::randomBytes(4 * 65536, 2);
  folder.write("data", bytes);
  const platform::Descriptor file = platform::openForReading(folder.at("data"));
  ASSERT_NE(file, platform::noDescriptor);
  std::size_t reached = 0;
  const platform::ViewOutcome outcome =
      platform::viewBytes(file, 0, bytes.size(), [&](const unsigned char* view, std::size_t count) {
        folder.resize("data", 100);
        const volatile unsigned char* touched = view;
        for (std::size_t at = 0; at < count; at += 512) {
          (void)touched[at];
          reached = at;
        }
      });
  EXPECT_EQ(outcome, platform::ViewOutcome::failed);
  EXPECT_LT(reached, 65536u);
  // The failure touched nothing else: the next view of what is left works.
  std::string seen;
  EXPECT_EQ(view(file, 10, 90, seen), platform::ViewOutcome::viewed);
  EXPECT_EQ(seen, bytes.substr(10, 90));
  platform::closeDescriptor(file);
}

// A bus error that no view caused is handled as it was before views were
// used: here by a handler that ends the process with a code of its own,
// set before the first view of the process (each test runs in a process of
// its own under the test driver).
TEST(ViewBytes, ABusErrorOutsideAViewGoesWhereItWentBefore) {
  const auto viewThenFault = [] {
    struct sigaction before {};
    before.sa_handler = [](int) { std::_Exit(42); };
    sigemptyset(&before.sa_mask);
    sigaction(SIGBUS, &before, nullptr);
    TempFolder folder;
    folder.write("data", "0123456789");
    const platform::Descriptor file = platform::openForReading(folder.at("data"));
    std::string seen;
    if (view(file, 0, 10, seen) == platform::ViewOutcome::viewed && seen == "0123456789") {
      std::raise(SIGBUS);
    }
  };
  EXPECT_EXIT(viewThenFault(), ::testing::ExitedWithCode(42), "");
}
#endif

}  // namespace
}  // namespace catpack
