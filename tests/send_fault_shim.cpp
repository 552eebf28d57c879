// A library the tests preload into the game program to make its network sends fail for this
// machine's own fault (EBADF, as when the socket is gone from under it) partway through a race, on
// whichever thread sends next, and from then on.
//
// HAULWAY_SEND_FAULT_MS: how long into the race, in the station's paced time (the game's frames,
// read from its HAULWAY_LOCKSTEP file), the sends begin to fail; the race begins when its recording
// ("tr.tr.part" in the working folder) first shows. Without the setting the library does nothing.
// HAULWAY_SEND_FAULT_ALARM: the seconds after which SIGALRM ends the program whatever it waits on,
// so that a program held for good fails its test instead of holding it.
#include <dlfcn.h>
#include <errno.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

double g_after = -1;  // below 0: sends never fail
std::atomic<bool> g_failing{false};
std::mutex g_mutex;
double g_raceBegan = -1;

__attribute__((constructor)) void arm() {
  const char* after = std::getenv("HAULWAY_SEND_FAULT_MS");
  if (!after || !*after) return;
  g_after = std::strtod(after, nullptr);
  if (const char* alarm = std::getenv("HAULWAY_SEND_FAULT_ALARM")) ::alarm(unsigned(std::atoi(alarm)));
}

// The station's paced time from its lockstep file ("p <ms> <pid>"); below 0 while it has none.
double paced_ms() {
  const char* file = std::getenv("HAULWAY_LOCKSTEP");
  FILE* f = file ? std::fopen(file, "r") : nullptr;
  if (!f) return -1;
  double ms = -1;
  if (std::fscanf(f, "p %lf", &ms) != 1) ms = -1;
  std::fclose(f);
  return ms;
}

bool fails_now() {
  if (g_after < 0) return false;
  if (g_failing) return true;
  std::lock_guard<std::mutex> lock(g_mutex);
  struct stat st;
  const double now = paced_ms();
  if (now < 0) return false;
  if (g_raceBegan < 0 && ::stat("tr.tr.part", &st) == 0) g_raceBegan = now;
  if (g_raceBegan >= 0 && now - g_raceBegan >= g_after) g_failing = true;
  return g_failing;
}

}  // namespace

extern "C" ssize_t sendto(int fd, const void* bytes, size_t n, int flags, const sockaddr* to, socklen_t length) {
  using Send = ssize_t (*)(int, const void*, size_t, int, const sockaddr*, socklen_t);
  static const Send real = reinterpret_cast<Send>(::dlsym(RTLD_NEXT, "sendto"));
  if (fails_now()) {
    errno = EBADF;
    return -1;
  }
  return real(fd, bytes, n, flags, to, length);
}
