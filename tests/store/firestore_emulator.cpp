/*
 * Runs the helper programs of the store tests and talks to them through pipes. The Firestore
 * emulator and the relay live as long as the objects that own them: the constructor waits for the
 * line that names the host, and the destructor ends the process and collects it. Seeding and
 * dumping start a short-lived tool that finds the emulator through its environment and is run to
 * its end. Trouble with a child is reported as a ToolError.
 */
#include "firestore_emulator.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace serindo::testsupport {
namespace {

using Clock = std::chrono::steady_clock;

// A plain holder with no destructor: whoever receives it must close the descriptors and wait for
// the process.
struct Spawned {
  pid_t pid = -1;
  int in_fd = -1;   // the child's standard input (write end), or -1
  int out_fd = -1;  // the child's standard output (read end)
};

Spawned spawn(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env, bool with_stdin) {
  int out[2];
  int in[2] = {-1, -1};
  // O_CLOEXEC keeps the pipe ends out of the started programs. The copies made by dup2 below do
  // not carry the flag, so the child keeps just its standard streams.
  if (pipe2(out, O_CLOEXEC) != 0) throw ToolError("pipe failed");
  if (with_stdin && pipe2(in, O_CLOEXEC) != 0) throw ToolError("pipe failed");

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  if (with_stdin)
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  else
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);

  std::vector<std::string> env_store;
  for (char** e = environ; *e; ++e) env_store.emplace_back(*e);
  for (const auto& extra : extra_env) env_store.push_back(extra);
  // The pointers refer to the strings in env_store, so they are taken after the last push_back,
  // which could have moved the strings.
  std::vector<char*> envp;
  for (auto& e : env_store) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  Spawned s;
  // posix_spawnp returns the error number instead of setting errno, hence strerror(rc) below.
  int rc = posix_spawnp(&s.pid, argp[0], &actions, nullptr, argp.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent must drop the child's ends. While it held the write end itself, reading the output
  // would not come to an end when the child exits.
  close(out[1]);
  if (with_stdin) close(in[0]);
  if (rc != 0) {
    close(out[0]);
    if (with_stdin) close(in[1]);
    throw ToolError("cannot start " + argv[0] + ": " + std::strerror(rc));
  }
  s.out_fd = out[0];
  s.in_fd = with_stdin ? in[1] : -1;
  return s;
}

// Follows the shell's convention for exit codes: a normal exit gives its own code, and a death by
// signal gives 128 plus the signal, so SIGKILL (9) becomes 137.
int wait_exit(pid_t pid) {
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + (WIFSIGNALED(status) ? WTERMSIG(status) : 0);
}

std::string tools_dir() { return SERINDO_FIRESTORE_TOOLS_DIR; }

// Gives a child that was told to end five seconds to go, then makes sure.
void reap(pid_t pid) {
  const auto end = Clock::now() + std::chrono::seconds(5);
  int status;
  // With WNOHANG, 0 means that the child is still running. Its pid or an error ends the loop.
  while (waitpid(pid, &status, WNOHANG) == 0) {
    if (Clock::now() > end) {
      kill(pid, SIGKILL);
      // SIGKILL cannot be caught, so this wait may block; it also keeps the child from staying
      // behind as a zombie.
      waitpid(pid, &status, 0);
      return;
    }
    usleep(10000);
  }
}

}  // namespace

// Feeds the input and gathers the output in one poll loop that lasts until the child's output
// ends. The output is returned for exit code 0; other codes throw.
std::string run_program(const std::vector<std::string>& argv, const std::vector<std::string>& extra_env,
                        const std::string& input, std::chrono::seconds limit) {
  // Applies to the whole process. Writing to a child that has already gone then returns an error
  // instead of ending the test program.
  signal(SIGPIPE, SIG_IGN);
  Spawned s = spawn(argv, extra_env, true);
  const auto end = Clock::now() + limit;
  std::size_t written = 0;
  // Closing at once lets a child that reads its input see the end of it.
  if (input.empty()) {
    close(s.in_fd);
    s.in_fd = -1;
  }
  std::string output;
  bool open_out = true;
  while (open_out) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    if (left <= 0) {
      kill(s.pid, SIGKILL);
      wait_exit(s.pid);
      close(s.out_fd);
      if (s.in_fd >= 0) close(s.in_fd);
      throw ToolError(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " ran too long");
    }
    // Once the input is closed, the count of 1 leaves the second entry out of the poll.
    pollfd fds[2] = {{s.out_fd, POLLIN, 0}, {s.in_fd, POLLOUT, 0}};
    int n = poll(fds, s.in_fd >= 0 ? 2 : 1, static_cast<int>(left));
    if (n < 0 && errno == EINTR) continue;
    if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
      char buf[65536];
      ssize_t got = read(s.out_fd, buf, sizeof buf);
      if (got > 0)
        output.append(buf, static_cast<std::size_t>(got));
      else if (got == 0 || errno != EINTR)
        open_out = false;
    }
    if (s.in_fd >= 0 && (fds[1].revents & (POLLOUT | POLLERR | POLLHUP))) {
      ssize_t put = write(s.in_fd, input.data() + written, input.size() - written);
      if (put > 0) written += static_cast<std::size_t>(put);
      // A failed write just ends the feeding, since a child may stop reading early. Its exit code
      // decides whether the run failed.
      if (put < 0 || written == input.size()) {
        close(s.in_fd);
        s.in_fd = -1;
      }
    }
  }
  close(s.out_fd);
  // Done before the wait, so a child still reading its input is not left waiting for more.
  if (s.in_fd >= 0) close(s.in_fd);
  int code = wait_exit(s.pid);
  if (code != 0)
    throw ToolError(argv[0] + " " + (argv.size() > 1 ? argv[1] : "") + " exited with " + std::to_string(code));
  return output;
}

FirestoreEmulator::FirestoreEmulator() {
  Spawned s = spawn({SERINDO_NODE, tools_dir() + "/emulator.js"}, {}, false);
  pid_ = s.pid;
  stdout_fd_ = s.out_fd;
  // The one line it prints once it listens (node starts slowly on a loaded machine).
  std::string line;
  const auto end = Clock::now() + std::chrono::seconds(60);
  while (line.find('\n') == std::string::npos) {
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
    pollfd fd{stdout_fd_, POLLIN, 0};
    if (left <= 0 || (poll(&fd, 1, static_cast<int>(left)) < 0 && errno != EINTR)) {
      // A destructor does not run for an object whose constructor throws, so the child has to be
      // stopped by hand before each throw from here on.
      stop();
      throw ToolError("the Firestore emulator did not start in time");
    }
    // Also taken after an interrupted poll, where revents is still 0; the time left is then worked
    // out anew.
    if (!(fd.revents & (POLLIN | POLLHUP))) continue;
    char c;
    ssize_t got = read(stdout_fd_, &c, 1);
    if (got <= 0) {
      stop();
      throw ToolError("the Firestore emulator ended before it listened");
    }
    line += c;
  }
  const std::string prefix = "FIRESTORE_EMULATOR_HOST=";
  if (line.rfind(prefix, 0) != 0) {
    stop();
    throw ToolError("unexpected first line from the emulator: " + line);
  }
  // Cuts off the prefix and the newline. For "FIRESTORE_EMULATOR_HOST=h:1\n", 28 characters long,
  // it takes 28 - 24 - 1 = 3 characters from position 24, which is "h:1".
  host_ = line.substr(prefix.size(), line.size() - prefix.size() - 1);
}

FirestoreEmulator::~FirestoreEmulator() { stop(); }

// May be called repeatedly: the pid and the descriptor are set to -1 once they are dealt with.
void FirestoreEmulator::stop() {
  if (pid_ > 0) {
    kill(pid_, SIGTERM);
    reap(pid_);
    pid_ = -1;
  }
  if (stdout_fd_ >= 0) {
    close(stdout_fd_);
    stdout_fd_ = -1;
  }
}

void FirestoreEmulator::seed(const Value& documents, bool merge, const std::string& project) const {
  std::vector<std::string> argv = {SERINDO_NODE, tools_dir() + "/seed.js", "--project", project};
  if (merge) argv.push_back("--merge");
  argv.push_back("-");
  // The documents go through standard input, so their size is not bound by the limit on
  // command-line arguments. The host is set for the tool alone and leaves the test's own
  // environment as it is.
  run_program(argv, {"FIRESTORE_EMULATOR_HOST=" + host_}, documents.dump());
}

Value FirestoreEmulator::dump(const std::string& path, bool kinds, const std::string& project) const {
  std::vector<std::string> argv = {SERINDO_NODE, tools_dir() + "/dump.js", "--project", project};
  if (kinds) argv.push_back("--kinds");
  argv.push_back(path);
  return Value::parse(run_program(argv, {"FIRESTORE_EMULATOR_HOST=" + host_}, ""));
}

std::string make_service_account(const std::string& dir, const std::string& project) {
  std::string path = dir + "/firebase.json";
  run_program({SERINDO_MAKE_SERVICE_ACCOUNT, path, "https://oauth2.googleapis.com/token", project}, {}, "");
  return path;
}

StoreRelay::StoreRelay(const std::string& target) {
  signal(SIGPIPE, SIG_IGN);
  Spawned s = spawn({"/usr/bin/python3", SERINDO_TCP_RELAY, "--target", target}, {}, true);
  pid_ = s.pid;
  in_fd_ = s.in_fd;
  out_fd_ = s.out_fd;
  const std::string line = wait_line("RELAY=", std::chrono::seconds(30));
  // 6 is the length of "RELAY=".
  host_ = line.substr(6);
}

// The output is closed last, so the relay can still print while it shuts down.
StoreRelay::~StoreRelay() {
  if (in_fd_ >= 0) close(in_fd_);  // the relay ends at the end of its input
  if (pid_ > 0) reap(pid_);
  if (out_fd_ >= 0) close(out_fd_);
}

// Does one poll and at most one read, so it may return without a new line; callers look again and
// pass the same end time. A partial line waits in buffered_: after "ok\nRE" the line "ok" is
// queued and "RE" is kept until its rest arrives.
void StoreRelay::read_more(Clock::time_point end) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now()).count();
  if (left <= 0) throw ToolError("the store relay did not answer in time");
  pollfd fd{out_fd_, POLLIN, 0};
  if (poll(&fd, 1, static_cast<int>(left)) <= 0) return;
  char buf[4096];
  ssize_t got = read(out_fd_, buf, sizeof buf);
  if (got == 0 || (got < 0 && errno != EINTR)) throw ToolError("the store relay ended");
  if (got > 0) buffered_.append(buf, static_cast<std::size_t>(got));
  for (auto eol = buffered_.find('\n'); eol != std::string::npos; eol = buffered_.find('\n')) {
    lines_.push_back(buffered_.substr(0, eol));
    buffered_.erase(0, eol + 1);
  }
}

// Takes the oldest line with this prefix and leaves the others queued in order for later calls.
// Lines that came earlier are found without reading.
std::string StoreRelay::wait_line(const std::string& prefix, std::chrono::seconds limit) {
  const auto end = Clock::now() + limit;
  for (;;) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      if (it->rfind(prefix, 0) == 0) {
        std::string line = *it;
        lines_.erase(it);
        return line;
      }
    }
    read_more(end);
  }
}

// Sends one line and takes the first queued answer that starts with "ok" or "error". Answers carry
// no mark of their command, so commands must go one at a time. Other lines stay queued for
// wait_line.
std::string StoreRelay::command(const std::string& line) {
  const std::string text = line + "\n";
  if (write(in_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw ToolError("cannot talk to the store relay");
  const auto end = Clock::now() + std::chrono::seconds(30);
  for (;;) {
    for (auto it = lines_.begin(); it != lines_.end(); ++it) {
      if (it->rfind("ok", 0) == 0 || it->rfind("error", 0) == 0) {
        std::string answer = *it;
        // Removed before the check, so a refusal is not taken for the answer to the next command.
        lines_.erase(it);
        if (answer.rfind("ok", 0) != 0) throw ToolError("the store relay refused \"" + line + "\": " + answer);
        return answer;
      }
    }
    read_more(end);
  }
}

}  // namespace serindo::testsupport
