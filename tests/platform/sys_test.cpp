/*
 * Tests plat::sys helpers: file and directory calls with their distinct codes for existing and
 * missing paths, disk space, running programs by absolute path with time-outs and output and
 * file-size bounds, a manual clock that moves only on delay or advance and notifies listeners,
 * local time breakdown, and reentrant locks named by integer handles. The manual clock is
 * process-wide, so its test switches it back to the real clock before returning. Temporary files
 * live in a TempDir per test.
 */
#include "platform/sys.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <thread>

#include "tests/support/temp_dir.h"

namespace sys = plat::sys;

namespace {

TEST(Sys, DirectoriesAndFiles) {
  char exe[4096] = {};
  // readlink writes no terminating NUL; the zeroed buffer and sizeof exe - 1 keep one.
  ASSERT_GT(::readlink("/proc/self/exe", exe, sizeof exe - 1), 0);
  EXPECT_EQ(sys::executable_dir() + "/platform_tests", std::string(exe));
  EXPECT_NE(sys::current_dir().back(), '/');

  orbtest::TempDir dir;
  const std::string sub = dir.file("backup");
  EXPECT_EQ(sys::make_dir(sub), sys::kOk);
  EXPECT_EQ(sys::make_dir(sub), sys::kExists);
  // make_dir creates one level only: a missing parent gives kNotFound.
  EXPECT_EQ(sys::make_dir(dir.file("no/such/parent")), sys::kNotFound);
  EXPECT_FALSE(sys::file_exists(sub));  // a directory is not a file

  const std::string file = dir.file("comm.log");
  EXPECT_FALSE(sys::file_exists(file));
  orbtest::write_file(file, "x");
  EXPECT_TRUE(sys::file_exists(file));
  EXPECT_EQ(sys::delete_file(file), sys::kOk);
  EXPECT_EQ(sys::delete_file(file), sys::kNotFound);
}

TEST(Sys, DiskSpace) {
  std::uint64_t total = 0;
  std::uint64_t free = 0;
  ASSERT_EQ(sys::disk_space("/tmp", total, free), sys::kOk);
  EXPECT_GT(total, 0u);
  EXPECT_LE(free, total);
  EXPECT_EQ(sys::disk_space("/no/such/dir", total, free), sys::kNotFound);
  // On failure total is reset to 0 rather than left from the previous call.
  EXPECT_EQ(total, 0u);
}

TEST(Sys, RunProgramPassesArgumentsAsTheyAreAndReportsTheExitStatus) {
  orbtest::TempDir dir;
  // Shell syntax in an argument is only text: the file gets this very name.
  const std::string odd = dir.file("a b; rm -rf $HOME `x`");
  int status = -1;
  ASSERT_EQ(sys::run_program("/usr/bin/touch", {odd}, status), sys::kOk);
  EXPECT_EQ(status, 0);
  EXPECT_TRUE(sys::file_exists(odd));

  ASSERT_EQ(sys::run_program("/bin/sh", {"-c", "exit 3"}, status), sys::kOk);
  EXPECT_EQ(status, 3);
  // A bare name is refused with kInvalidArgument; run_program takes only a path.
  EXPECT_EQ(sys::run_program("touch", {odd}, status), sys::kInvalidArgument);
  EXPECT_EQ(sys::run_program("/no/such/program", {}, status), sys::kNotFound);
  // A 0.2 s time-out on a 10 s sleep must end with kTimedOut.
  EXPECT_EQ(sys::run_program("/bin/sleep", {"10"}, status, 0.2), sys::kTimedOut);
}

TEST(Sys, RunProgramBoundsItsOutputAndTheFilesItWrites) {
  orbtest::TempDir dir;
  int status = -1;
  std::string output;
  sys::RunBounds collect;
  collect.output = &output;
  ASSERT_EQ(sys::run_program("/bin/echo", {"a b"}, status, 10, collect), sys::kOk);
  EXPECT_EQ(status, 0);
  // "a b" arrives as one argument, so echo prints it with a single space.
  EXPECT_EQ(output, "a b\n");
  collect.max_output_bytes = 1000;
  // head writes 100000 bytes against a 1000-byte output bound, so the run fails and the collected
  // output stops at the bound.
  EXPECT_EQ(sys::run_program("/usr/bin/head", {"-c", "100000", "/dev/zero"}, status, 10, collect), sys::kFailed);
  EXPECT_LE(output.size(), 1000u);
  EXPECT_EQ(sys::run_program("/bin/sleep", {"10"}, status, 0.2, collect), sys::kTimedOut);

  // A file the program writes stops at its bound, and the program with it.
  sys::RunBounds files;
  files.max_file_bytes = 100000;
  const std::string file = dir.file("zeros");
  // dd tries to write 1000 x 1000 = 1000000 bytes; the file stops at exactly 100000, and dd dies
  // of SIGXFSZ, reported as 128 plus the signal number.
  EXPECT_EQ(sys::run_program("/bin/dd", {"if=/dev/zero", "of=" + file, "bs=1000", "count=1000"}, status, 10, files),
            sys::kFailed);
  EXPECT_EQ(status, 128 + SIGXFSZ);
  EXPECT_EQ(std::filesystem::file_size(file), 100000u);
  // 100 x 1000 = 100000 bytes equals the bound and succeeds, so a file may reach the bound
  // exactly.
  ASSERT_EQ(sys::run_program("/bin/dd", {"if=/dev/zero", "of=" + file, "bs=1000", "count=100"}, status, 10, files),
            sys::kOk);
  EXPECT_EQ(status, 0);
}

TEST(Sys, ManualClockMovesOnlyWhenTold) {
  sys::clock_set_manual(true);
  const double start = sys::clock_now();
  const std::time_t wall = sys::time_now();
  int ticks = 0;
  const int id = sys::clock_add_listener([&] { ++ticks; });

  // In manual mode delay moves the clock by 180 s; together with the advance of 120 below, that
  // gives 300 s and two listener calls, one per move.
  sys::delay(180.0);  // returns at once
  EXPECT_DOUBLE_EQ(sys::clock_now() - start, 180.0);
  sys::clock_advance(120.0);
  EXPECT_DOUBLE_EQ(sys::clock_now() - start, 300.0);
  // time_now follows the manual clock, so wall time moves by at least the 300 s advanced.
  EXPECT_GE(sys::time_now() - wall, 300);
  EXPECT_EQ(ticks, 2);

  sys::clock_remove_listener(id);
  sys::clock_advance(1.0);
  EXPECT_EQ(ticks, 2);
  sys::clock_set_manual(false);
  // Back on the real clock, time_now is again close to the wall time read at the start.
  EXPECT_LT(sys::time_now() - wall, 60);
}

TEST(Sys, LocalTimeBreaksDownADate) {
  std::tm tm {};
  // tm_mon counts from 0, so 2 is March, while LocalTime.month counts from 1; tm_isdst = -1 lets
  // mktime work out daylight saving.
  tm.tm_year = 2024 - 1900;
  tm.tm_mon = 2;
  tm.tm_mday = 5;
  tm.tm_hour = 13;
  tm.tm_min = 4;
  tm.tm_sec = 59;
  tm.tm_isdst = -1;
  const sys::LocalTime lt = sys::local_time(std::mktime(&tm));
  EXPECT_EQ(lt.year, 2024);
  EXPECT_EQ(lt.month, 3);
  EXPECT_EQ(lt.day, 5);
  EXPECT_EQ(lt.hour, 13);
  EXPECT_EQ(lt.minute, 4);
  EXPECT_EQ(lt.second, 59);
  EXPECT_EQ(lt.weekday, 2);  // a Tuesday
}

TEST(Sys, LocksAreReentrantAndKeepOtherThreadsOut) {
  // Handle 0 never names a lock.
  EXPECT_EQ(sys::lock_take(0), sys::kInvalidArgument);
  EXPECT_EQ(sys::lock_release(0), sys::kInvalidArgument);

  const int lock = sys::lock_new();
  ASSERT_GT(lock, 0);
  EXPECT_EQ(sys::lock_release(lock), sys::kFailed);  // not held
  ASSERT_EQ(sys::lock_take(lock), sys::kOk);
  // The same thread takes the lock twice, so it is held twice and needs two releases.
  ASSERT_EQ(sys::lock_take(lock), sys::kOk);  // again, while held

  std::atomic<bool> other_has_it {false};
  std::thread other([&] {
    sys::lock_take(lock);
    other_has_it = true;
    sys::lock_release(lock);
  });
  EXPECT_EQ(sys::lock_release(lock), sys::kOk);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // After one of the two releases the other thread is still kept out for the 50 ms wait.
  EXPECT_FALSE(other_has_it);  // still held once
  EXPECT_EQ(sys::lock_release(lock), sys::kOk);
  other.join();
  EXPECT_TRUE(other_has_it);
  EXPECT_EQ(sys::lock_dispose(lock), sys::kOk);
  // After dispose the handle no longer names a lock.
  EXPECT_EQ(sys::lock_take(lock), sys::kInvalidArgument);
}

}  // namespace
