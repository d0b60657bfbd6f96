// POSIX backend of the os service.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/os/os.h"

extern char** environ;

namespace xr::os {

bool exists(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool is_folder(const std::string& path) {
  struct stat st;
  return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

std::optional<std::string> read_file(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat st;
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return std::nullopt;
  }
  std::string data;
  char buf[65536];
  while (true) {
    ssize_t got = ::read(fd, buf, sizeof buf);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ::close(fd);
      return std::nullopt;
    }
    if (got == 0) break;
    data.append(buf, static_cast<size_t>(got));
  }
  ::close(fd);
  return data;
}

namespace {

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) return false;
    bytes.remove_prefix(static_cast<size_t>(put));
  }
  return true;
}

bool write_with_flags(const std::string& path, std::string_view bytes, int flags) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | flags, 0666);
  if (fd < 0) return false;
  bool ok = write_all(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok;
}

}  // namespace

bool write_file(const std::string& path, std::string_view bytes) {
  return write_with_flags(path, bytes, O_TRUNC);
}

AppendResult append_file(const std::string& path, std::string_view bytes) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0666);
  if (fd < 0) return AppendResult::OpenFailed;
  bool ok = write_all(fd, bytes);
  if (::close(fd) != 0) ok = false;
  return ok ? AppendResult::Ok : AppendResult::WriteFailed;
}

bool remove_file(const std::string& path) { return ::unlink(path.c_str()) == 0; }

bool make_folder(const std::string& path) { return ::mkdir(path.c_str(), 0777) == 0; }

std::string program_path() {
  char buf[PATH_MAX + 1];
  ssize_t len = ::readlink("/proc/self/exe", buf, PATH_MAX);
  if (len <= 0) return {};
  return std::string(buf, static_cast<size_t>(len));
}

std::string current_folder() {
  char buf[PATH_MAX + 1];
  if (!::getcwd(buf, sizeof buf)) return {};
  return buf;
}

bool set_current_folder(const std::string& path) {
  return !path.empty() && ::chdir(path.c_str()) == 0;
}

LocalTime local_time() {
  struct timespec ts;
  ::clock_gettime(CLOCK_REALTIME, &ts);
  struct tm tm;
  ::localtime_r(&ts.tv_sec, &tm);
  LocalTime t;
  t.year = tm.tm_year + 1900;
  t.month = tm.tm_mon + 1;
  t.day = tm.tm_mday;
  t.hour = tm.tm_hour;
  t.minute = tm.tm_min;
  t.second = tm.tm_sec;
  t.weekday = tm.tm_wday;
  t.hundredths = static_cast<int>(ts.tv_nsec / 10000000);
  return t;
}

ProcessResult run_and_wait(std::string_view command_line, Streams streams, int /*show_code*/) {
  ProcessResult result;
  std::vector<std::string> args = split_command_line(command_line);
  if (args.empty() || args[0].empty()) return result;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (streams == Streams::Null) {
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  }
  // A caller that started us with SIGCHLD ignored would have the system reap
  // the command by itself, and its exit code would be lost to waitpid. The
  // default disposition holds for the start and the wait (the command gets it
  // too); the caller's is put back afterwards.
  struct sigaction child_default {}, child_before {};
  child_default.sa_handler = SIG_DFL;
  ::sigemptyset(&child_default.sa_mask);
  ::sigaction(SIGCHLD, &child_default, &child_before);

  pid_t pid = 0;
  int rc = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  int status = 0;
  bool waited = rc == 0;
  while (waited && ::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) waited = false;
  }
  ::sigaction(SIGCHLD, &child_before, nullptr);
  if (!waited) return result;
  result.started = true;
  if (WIFEXITED(status))
    result.status = WEXITSTATUS(status);
  else if (WIFSIGNALED(status))
    result.status = -WTERMSIG(status);
  else
    result.status = -1;
  return result;
}

bool ExclusiveFile::open(const std::string& path) {
  close();
  // Never created; O_NONBLOCK keeps a FIFO without reader from hanging us.
  int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  if (fd < 0) return false;
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    ::close(fd);
    return false;
  }
  handle_ = fd;
  return true;
}

void ExclusiveFile::close() {
  if (handle_ >= 0) {
    ::close(static_cast<int>(handle_));
    handle_ = -1;
  }
}

}  // namespace xr::os
