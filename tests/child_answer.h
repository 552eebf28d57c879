// A call made in a child process with a deadline, for a test of code that could wait for good (the
// open of a pipe that has no other end): the test still ends with a verdict.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

// Runs `call` in a child process and hands back its answer (a number from 0 to 255; true is 1), or
// -1 when the child did not finish: an alarm ends a child that is still held after `seconds`. The
// limit lies far past what the call takes; only a child held for good reaches it.
template <class Call>
int answer_in_child(Call&& call, unsigned seconds = 60) {
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::alarm(seconds);
    ::_exit(int(call()));
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}
