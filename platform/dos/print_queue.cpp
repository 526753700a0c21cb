// Handing finished print jobs to lp: started with posix_spawnp (no shell, so no file or queue
// name is ever read as a command), its output collected through a pipe and its end reaped on
// the machine's polls.
#include "platform/dos/print_queue.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <thread>

#include "platform/dos/printer.h"
#include "platform/machine/host_io.h"
#include "platform/machine/machine.h"

// Keeps one record per started lp in a shared list, from the start of a job until its process is
// gone. SendToHostQueue builds the arguments, starts lp and adds the record; PumpHostQueue must
// then be called regularly, since it drains the pipes, collects exit codes and drops finished
// records. Failures are told through ReportToHost, those of a started lp only once it has been
// reaped. FinishHostQueue is the blocking last step, bounded by a time limit, and leaves the list
// empty.
extern char** environ;

namespace platform {

namespace {

struct Run {
  pid_t pid = -1;
  int out = -1;  // read end of lp's standard output and error
  std::string output;
  std::string what;  // "C:\PRINTOUT\LPT1-001.PRN"
};

std::vector<Run>& Runs() {
  static std::vector<Run> runs;
  return runs;
}

// Reads until the pipe is empty or at its end, so the descriptor has to be non-blocking or this
// would stall the machine. Past 4096 kept bytes the text is still read but thrown away: a full
// pipe would block lp and it would never end.
void Drain(Run& r) {
  char buf[512];
  for (;;) {
    const ssize_t n = ::read(r.out, buf, sizeof buf);
    if (n > 0) {
      if (r.output.size() < 4096) r.output.append(buf, size_t(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    return;
  }
}

void Finish(Run& r, int status) {
  // Picks up what lp wrote between the last drain and its exit, usually the error message itself.
  Drain(r);
  ::close(r.out);
  r.out = -1;
  if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return;
  std::string said = r.output;
  while (!said.empty() && (said.back() == '\n' || said.back() == '\r')) said.pop_back();
  std::string how = WIFEXITED(status) ? "ended with code " + std::to_string(WEXITSTATUS(status))
                                      : "was ended by signal " + std::to_string(WTERMSIG(status));
  ReportToHost("the print queue did not take " + r.what + ": lp " + how +
               (said.empty() ? "" : " (" + PrintableText(said, 300) + ")"));
}

// Reaps what has ended; with wait, until all have ended or the deadline passed.
void Reap(bool wait, double max_seconds) {
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::duration<double>(max_seconds);
  auto& runs = Runs();
  for (;;) {
    // The index moves on only when nothing was erased, because erase shifts the next run into slot
    // i.
    for (size_t i = 0; i < runs.size();) {
      Drain(runs[i]);
      int status = 0;
      const pid_t done = ::waitpid(runs[i].pid, &status, WNOHANG);
      if (done == runs[i].pid || (done < 0 && errno == ECHILD)) {
        // ECHILD means the process was already reaped elsewhere and its exit code is lost; status
        // 0 makes Finish close the pipe without reporting a failure.
        if (done < 0) status = 0;
        Finish(runs[i], status);
        runs.erase(runs.begin() + long(i));
      } else {
        ++i;
      }
    }
    if (!wait || runs.empty() || std::chrono::steady_clock::now() >= deadline) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

std::vector<std::string> HostQueueCommand(const PrintJob& job, const PrinterBackend& backend,
                                          int preview_dpi) {
  std::vector<std::string> args = {"lp"};
  if (!backend.queue.empty()) args.insert(args.end(), {"-d", backend.queue});
  // With no slash find_last_of gives npos, and npos + 1 is 0, so the whole path becomes the title.
  // "/home/u/LPT1-001.PRN" gives "kolvane LPT1-001.PRN".
  std::string title = job.host_path.substr(job.host_path.find_last_of('/') + 1);
  args.insert(args.end(), {"-t", "kolvane " + title});
  std::vector<std::string> files;
  // A job without previews goes out raw even when the backend does not ask for it, as there is
  // nothing else to send.
  if (backend.raw || job.preview_paths.empty()) {
    args.insert(args.end(), {"-o", "raw"});
    files.push_back(job.host_path);
  } else {
    const std::string& first = job.preview_paths.front();
    // Only the first preview is looked at, and the extension must be in capitals: "P1.PNG" at 300
    // dpi adds "ppi=300".
    if (first.size() > 4 && first.compare(first.size() - 4, 4, ".PNG") == 0 && preview_dpi > 0)
      args.insert(args.end(), {"-o", "ppi=" + std::to_string(preview_dpi)});
    files = job.preview_paths;
  }
  // Ends the options, so a file name starting with "-" is still taken as a file.
  args.push_back("--");
  args.insert(args.end(), files.begin(), files.end());
  return args;
}

// True means only that lp was started; a refusal by lp comes later, through Finish.
bool SendToHostQueue(const PrintJob& job, const PrinterBackend& backend, int preview_dpi) {
  PumpHostQueue();
  const std::vector<std::string> args = HostQueueCommand(job, backend, preview_dpi);
  std::vector<char*> argv;
  // The pointers refer into args, which must stay unchanged until the spawn has returned.
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);

  int pipe_fds[2];
  if (::pipe2(pipe_fds, O_CLOEXEC) != 0) {
    ReportToHost("the print queue did not get " + job.dos_path + ": " + std::strerror(errno));
    return false;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  // Both pipe ends are close-on-exec, but the copies dup2 makes on 1 and 2 are not, so lp keeps
  // just those.
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, pipe_fds[1], 2);
  // The child starts with the default signal actions and mask, whatever the front end set.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t none, all;
  sigemptyset(&none);
  sigfillset(&all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
  pid_t pid = -1;
  // posix_spawnp returns the error number instead of setting errno, hence strerror(err) below.
  const int err = posix_spawnp(&pid, "lp", &actions, &attr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  ::close(pipe_fds[1]);
  if (err != 0) {
    ::close(pipe_fds[0]);
    ReportToHost("the print queue did not get " + job.dos_path + ": lp cannot be started (" +
                 std::strerror(err) + (err == ENOENT ? "; install cups-client" : "") + ")");
    return false;
  }
  ::fcntl(pipe_fds[0], F_SETFL, ::fcntl(pipe_fds[0], F_GETFL) | O_NONBLOCK);
  // The record now owns the read end; Finish or FinishHostQueue closes it.
  Runs().push_back(Run{pid, pipe_fds[0], {}, job.dos_path});
  return true;
}

void PumpHostQueue() {
  if (!Runs().empty()) Reap(false, 0);
}

int HostQueueRunning() {
  return int(Runs().size());
}

void FinishHostQueue(double max_seconds) {
  if (Runs().empty()) return;
  Reap(true, max_seconds);
  // Whatever outlived the deadline is not killed, only reported and forgotten.
  for (Run& r : Runs()) {
    ReportToHost("lp was still sending " + r.what + " to the print queue when kolvane ended");
    ::close(r.out);
  }
  Runs().clear();
}

}  // namespace platform
