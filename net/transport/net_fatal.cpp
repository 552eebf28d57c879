// The session transport's fatal report.
#include "net/transport/net_fatal.h"

#include <cerrno>
#include <cstdio>

#include "platform/process.h"

namespace platform {

namespace {
// Builds one message from the site, error codes and texts, hands it to the installed receiver if
// there is one, then writes it to stderr and exits.
NetFatalReport g_report = nullptr;
}

NetFatalReport set_net_fatal_report(NetFatalReport report) {
  const NetFatalReport old = g_report;
  g_report = report;
  return old;
}

void net_fatal(int site, int code, const char* text, const char* detail) {
  char message[256];
  // Longer text is cut to 255 characters.
  std::snprintf(message, sizeof message, "[%d/%d/%X] \n%s %s %s", site, code, unsigned(errno), text, detail, "");
  if (g_report) g_report(message);
  std::fprintf(stderr, "%s\n", message);
  exit_process(-1);
}

}  // namespace platform
