/*
 * Starts the console driver and collects what it leaves behind. RunPiped builds on StartPiped: it
 * sends the whole input, reads output until the driver's end closes, reaps the process and then
 * reads the records. StartInTerminal only prepares a session, which the caller drives and waits
 * for.
 */
#include "tests/console/driver_run.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

PipedChild StartPiped(const std::vector<std::string>& arguments,
                      const std::vector<std::string>& environment, const std::string& cwd,
                      bool readerGone, bool closedInput) {
  int in[2];
  int out[2];
  if (pipe(in) != 0 || pipe(out) != 0) throw std::runtime_error("pipe");
  if (readerGone) {
    close(out[0]);
    // The -1 keeps the child's loop from closing this descriptor again and tells the caller there
    // is nothing to read.
    out[0] = -1;
  }
  PipedChild child;
  child.pid = fork();
  if (child.pid == 0) {
    dup2(in[0], 0);
    dup2(out[1], 1);
    // The child must drop its copy of in[1] in particular: while it held that write end, its own
    // standard input would never reach end of file.
    for (int fd : {in[0], in[1], out[0], out[1]}) {
      if (fd >= 0) close(fd);
    }
    if (closedInput) close(0);
    // The directory changes before execve, so a relative program path is resolved against cwd.
    if (chdir(cwd.c_str()) != 0) _exit(126);
    std::vector<std::string> args = arguments;
    std::vector<std::string> env = environment;
    std::vector<char*> argv;
    for (std::string& argument : args) argv.push_back(argument.data());
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& pair : env) envp.push_back(pair.data());
    envp.push_back(nullptr);
    execve(argv[0], argv.data(), envp.data());
    // Reached only when execve fails. _exit leaves without flushing the stdio buffers copied from
    // the test process, which would otherwise print twice.
    _exit(127);
  }
  close(in[0]);
  // If the parent kept this write end open, RunPiped's read loop would never see end of file.
  close(out[1]);
  child.input = in[1];
  child.output = out[0];
  return child;
}

std::vector<std::string> DriverEnvironment(const ScratchDir& scratch) {
  return {"PATH=/usr/bin:/bin", "LANG=C.UTF-8", "TZ=UTC", "TERM=xterm-256color",
          "CONSOLE_DRIVER_OUT=" + scratch.path() + "/records"};
}

PipedResult RunPiped(const std::vector<std::string>& script, const std::string& input,
                     const std::vector<std::string>& env, bool closedInput) {
  ScratchDir scratch;
  std::vector<std::string> environment = DriverEnvironment(scratch);
  environment.insert(environment.end(), env.begin(), env.end());
  std::vector<std::string> arguments = {CONSOLE_DRIVER};
  arguments.insert(arguments.end(), script.begin(), script.end());
  const PipedChild child = StartPiped(arguments, environment, ".", false, closedInput);
  // Input first (it is small), then everything the driver writes.
  signal(SIGPIPE, SIG_IGN);
  std::size_t sent = 0;
  while (sent < input.size()) {
    const ssize_t written = write(child.input, input.data() + sent, input.size() - sent);
    // With SIGPIPE ignored, writing to a driver that has closed its input returns -1; sending
    // stops, and its output is still collected.
    if (written <= 0) break;
    sent += static_cast<std::size_t>(written);
  }
  // Closing the pipe is what gives the driver end of file after the last input byte.
  close(child.input);
  PipedResult result;
  char buffer[4096];
  for (ssize_t length; (length = read(child.output, buffer, sizeof buffer)) > 0;) {
    result.output.append(buffer, static_cast<std::size_t>(length));
  }
  close(child.output);
  int status = 0;
  // Waiting comes after the output is drained, since a driver blocked on a full pipe could not
  // exit.
  waitpid(child.pid, &status, 0);
  result.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  result.records = scratch.Read("records");
  return result;
}

std::unique_ptr<PtySession> StartInTerminal(const ScratchDir& scratch,
                                            const std::vector<std::string>& script,
                                            const std::vector<std::string>& env, int rows,
                                            int columns, bool latin1) {
  PtySession::Options options;
  options.argv = {CONSOLE_DRIVER};
  options.argv.insert(options.argv.end(), script.begin(), script.end());
  options.env = {"CONSOLE_DRIVER_OUT=" + scratch.path() + "/records"};
  options.env.insert(options.env.end(), env.begin(), env.end());
  // The driver runs inside scratch, so a file the test writes there, such as "go", ends its
  // "until:go" step.
  options.cwd = scratch.path();
  options.rows = rows;
  options.columns = columns;
  options.latin1 = latin1;
  return std::make_unique<PtySession>(options);
}
