// The session transport's fatal report, for failures of this machine's own network calls (never for
// what a peer sends or fails to send): "[%d/%d/%X] \n%s %s %s" with the site's two numbers, the
// system's error number, the site's text and a detail.
#pragma once

namespace platform {

// The report's receiver ends the program; by default the text goes to stderr and the process ends
// with -1. The engine installs its internal-error report.
using NetFatalReport = void (*)(const char* text);
NetFatalReport set_net_fatal_report(NetFatalReport report);

[[noreturn]] void net_fatal(int site, int code, const char* text, const char* detail = "");

}  // namespace platform
