// Process exit with a test interceptor, and the message box with a replaceable back-end.
#include "platform/process.h"

#include <cstdio>
#include <cstdlib>
#include <utility>

namespace platform {

namespace {

ExitInterceptor& exit_interceptor()
{
    static ExitInterceptor interceptor;
    return interceptor;
}

bool exiting = false;

MessageBoxHandler& message_box_handler()
{
    static MessageBoxHandler handler;
    return handler;
}

}  // namespace

ExitInterceptor set_exit_interceptor(ExitInterceptor interceptor)
{
    return std::exchange(exit_interceptor(), std::move(interceptor));
}

void throw_process_exit(int code)
{
    throw ProcessExit{code};
}

void exit_process(int code)
{
    if (ExitInterceptor& interceptor = exit_interceptor())
        interceptor(code);
    exiting = true;
    std::fflush(nullptr);
    std::exit(code);
}

bool process_exiting()
{
    return exiting;
}

MessageBoxHandler set_message_box_handler(MessageBoxHandler handler)
{
    return std::exchange(message_box_handler(), std::move(handler));
}

int show_message_box(const char* caption, const char* text)
{
    if (MessageBoxHandler& handler = message_box_handler())
        return handler(caption ? caption : "", text ? text : "");
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    std::fflush(stderr);
    return 1;
}

std::string box_text(const char* text)
{
    std::string out;
    size_t column = 0;
    for (const char* p = text ? text : ""; *p; ++p) {
        if (*p == '\t') {
            do
                out += ' ';
            while (++column % 8 != 0);
            continue;
        }
        out += *p;
        column = *p == '\n' ? 0 : column + 1;
    }
    return out;
}

}  // namespace platform
