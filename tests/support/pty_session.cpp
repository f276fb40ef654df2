#include "tests/support/pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utmp.h>
#include <vterm.h>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <stdexcept>

#include "platform/host_text.h"

namespace {

using Clock = std::chrono::steady_clock;

int CursorVisibleProp(VTermProp prop, VTermValue* value, void* user) {
  if (prop == VTERM_PROP_CURSORVISIBLE) *static_cast<bool*>(user) = value->boolean != 0;
  return 1;
}

const VTermScreenCallbacks SCREEN_CALLBACKS = {
    nullptr, nullptr, nullptr, CursorVisibleProp, nullptr, nullptr, nullptr, nullptr,
};

// The VGA palette in DOS order: how a truecolor terminal shows the sixteen colours.
constexpr std::array<unsigned, 16> VGA = {
    0x000000, 0x0000AA, 0x00AA00, 0x00AAAA, 0xAA0000, 0xAA00AA, 0xAA5500, 0xAAAAAA,
    0x555555, 0x5555FF, 0x55FF55, 0x55FFFF, 0xFF5555, 0xFF55FF, 0xFFFF55, 0xFFFFFF};

// ANSI colour n and DOS colour n differ by bits 0 and 2 swapped (red and blue).
int SwapRedBlue(int n) { return (n & ~5) | ((n & 1) << 2) | ((n & 4) >> 2); }

// The DOS number of a terminal colour; -1 when it is none of the sixteen.
int DosColor(const VTermColor& color, int fallback) {
  if (VTERM_COLOR_IS_INDEXED(&color)) {
    return color.indexed.idx < 16 ? SwapRedBlue(color.indexed.idx) : -1;
  }
  const unsigned rgb =
      (unsigned{color.rgb.red} << 16) | (unsigned{color.rgb.green} << 8) | unsigned{color.rgb.blue};
  for (int n = 0; n < 16; ++n) {
    if (VGA[static_cast<std::size_t>(n)] == rgb) return n;
  }
  return fallback;
}

std::vector<std::string> Environment(const std::vector<std::string>& extra) {
  std::map<std::string, std::string> env = {
      {"PATH", std::getenv("PATH") != nullptr ? std::getenv("PATH") : "/usr/bin:/bin"},
      {"HOME", "/root"},
      {"TERM", "xterm-256color"},
      {"LANG", "C.UTF-8"},
      {"TZ", "UTC"},
  };
  for (const std::string& pair : extra) {
    const auto equals = pair.find('=');
    if (equals == std::string::npos) continue;
    const std::string name = pair.substr(0, equals);
    const std::string value = pair.substr(equals + 1);
    if (value.empty()) {
      env.erase(name);
    } else {
      env[name] = value;
    }
  }
  std::vector<std::string> result;
  for (const auto& [name, value] : env) result.push_back(name + "=" + value);
  return result;
}

}  // namespace

PtySession::PtySession(const Options& options) {
  // The modes a login terminal starts with.
  termios modes{};
  modes.c_iflag = ICRNL | IXON | IUTF8;
  modes.c_oflag = OPOST | ONLCR;
  modes.c_cflag = CS8 | CREAD | B38400;
  modes.c_lflag = ISIG | ICANON | ECHO | ECHOE | ECHOK | IEXTEN | ECHOCTL | ECHOKE;
  modes.c_cc[VINTR] = 3;
  modes.c_cc[VQUIT] = 28;
  modes.c_cc[VERASE] = 127;
  modes.c_cc[VKILL] = 21;
  modes.c_cc[VEOF] = 4;
  modes.c_cc[VSTART] = 17;
  modes.c_cc[VSTOP] = 19;
  modes.c_cc[VSUSP] = 26;
  modes.c_cc[VMIN] = 1;
  cfsetispeed(&modes, B38400);
  cfsetospeed(&modes, B38400);
  winsize size{};
  size.ws_row = static_cast<unsigned short>(options.rows);
  size.ws_col = static_cast<unsigned short>(options.columns);

  std::vector<std::string> env = Environment(options.env);
  std::vector<char*> argv;
  for (const std::string& arg : options.argv) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& pair : env) envp.push_back(const_cast<char*>(pair.c_str()));
  envp.push_back(nullptr);

  // The modes are set and read back before the program starts: once it runs it may switch
  // the terminal to raw mode at any moment, so reading them afterwards could see its modes
  // instead of the ones it was given.
  if (openpty(&master_, &slave_, nullptr, &modes, &size) != 0) {
    throw std::runtime_error("openpty failed");
  }
  fcntl(master_, F_SETFD, FD_CLOEXEC);
  fcntl(slave_, F_SETFD, FD_CLOEXEC);
  if (tcgetattr(slave_, &initialModes_) != 0) initialModes_ = modes;

  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    // The child's own session, with the pseudo-terminal as its controlling terminal and
    // standard files (login_tty duplicates the slave, which clears close-on-exec there).
    if (login_tty(slave_) != 0) _exit(125);
    if (chdir(options.cwd.c_str()) != 0) _exit(126);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }

  vterm_ = vterm_new(options.rows, options.columns);
  // libvterm decodes UTF-8 or nothing: Latin-1 output is handed to it as UTF-8 (Interpret).
  vterm_set_utf8(vterm_, 1);
  latin1_ = options.latin1;
  screen_ = vterm_obtain_screen(vterm_);
  vterm_screen_set_callbacks(screen_, &SCREEN_CALLBACKS, &cursorVisible_);
  vterm_screen_reset(screen_, 1);
}

PtySession::~PtySession() {
  if (!exited_ && pid_ > 0) {
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }
  if (master_ >= 0) close(master_);
  if (slave_ >= 0) close(slave_);
  if (vterm_ != nullptr) vterm_free(vterm_);
}

void PtySession::Send(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = write(master_, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR || errno == EAGAIN) continue;
      return;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

void PtySession::ReadAvailable(int timeoutMs) {
  pollfd poller{master_, POLLIN, 0};
  if (poll(&poller, 1, timeoutMs) <= 0 || (poller.revents & POLLIN) == 0) return;
  char buffer[65536];
  const ssize_t got = read(master_, buffer, sizeof buffer);
  if (got <= 0) return;
  output_.append(buffer, static_cast<std::size_t>(got));
  Interpret(buffer, static_cast<std::size_t>(got));
}

void PtySession::Interpret(const char* bytes, std::size_t length) {
  if (!latin1_) {
    vterm_input_write(vterm_, bytes, length);
    return;
  }
  std::string text;
  for (std::size_t at = 0; at < length; ++at) {
    const auto byte = static_cast<unsigned char>(bytes[at]);
    if (byte < 0x80 || byte >= 0xA0) {
      AppendUtf8(text, byte);  // Latin-1 is the first 256 characters of Unicode
      continue;
    }
    // A C1 control: libvterm obeys it as a raw byte outside UTF-8, as an 8-bit terminal does.
    vterm_input_write(vterm_, text.data(), text.size());
    text.clear();
    vterm_set_utf8(vterm_, 0);
    vterm_input_write(vterm_, bytes + at, 1);
    vterm_set_utf8(vterm_, 1);
  }
  vterm_input_write(vterm_, text.data(), text.size());
}

bool PtySession::WaitFor(const std::function<bool()>& ready, int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    if (ready()) return true;
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    if (left <= 0) return false;
    ReadAvailable(static_cast<int>(std::min<long long>(left, 50)));
  }
}

bool PtySession::WaitForText(std::string_view utf8, int timeoutMs) {
  return WaitFor([&] { return Screen().find(utf8) != std::string::npos; }, timeoutMs);
}

std::optional<int> PtySession::WaitExit(int timeoutMs) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
  while (!exited_) {
    if (waitpid(pid_, &status_, WNOHANG) == pid_) {
      exited_ = true;
      break;
    }
    if (Clock::now() >= deadline) return std::nullopt;
    ReadAvailable(20);
  }
  // What the program wrote last may still be on its way to the master. It has gone, so
  // nothing more comes: a poll on the master moves what is on its way in, and reading until
  // a read brings nothing gets all of it, however late the kernel gets to it.
  for (;;) {
    const std::size_t before = output_.size();
    ReadAvailable(0);
    if (output_.size() == before) break;
  }
  if (!WIFEXITED(status_)) return std::nullopt;
  return WEXITSTATUS(status_);
}

void PtySession::Pump(int ms) {
  const auto deadline = Clock::now() + std::chrono::milliseconds(ms);
  while (Clock::now() < deadline) ReadAvailable(10);
}

bool PtySession::WaitForInputTaken(int timeoutMs) {
  return WaitFor(
      [&] {
        // Bytes written to the master pass through the kernel's buffer on their way to the
        // slave's input queue; a poll on the slave moves them there first, so that the count
        // read next includes every byte sent so far.
        pollfd poller{slave_, POLLIN, 0};
        poll(&poller, 1, 0);
        int waiting = 0;
        return ioctl(slave_, FIONREAD, &waiting) == 0 && waiting == 0;
      },
      timeoutMs);
}

bool PtySession::StillRunning() {
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return !exited_;
}

std::string PtySession::Row(int row) const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string text;
  std::size_t kept = 0;
  for (int column = 1; column <= columns; ++column) {
    const std::string glyph = Cell(row, column).text;
    text += glyph;
    if (glyph != " ") kept = text.size();
  }
  text.resize(kept);
  return text;
}

std::string PtySession::Screen() const {
  int rows = 0;
  int columns = 0;
  vterm_get_size(vterm_, &rows, &columns);
  std::string all;
  std::size_t kept = 0;
  for (int row = 1; row <= rows; ++row) {
    const std::string text = Row(row);
    all += text;
    all += '\n';
    if (!text.empty()) kept = all.size();
  }
  all.resize(kept);
  return all;
}

ScreenCell PtySession::Cell(int row, int column) const {
  VTermScreenCell cell{};
  vterm_screen_get_cell(screen_, VTermPos{row - 1, column - 1}, &cell);
  ScreenCell result;
  result.width = cell.width;
  if (cell.chars[0] == 0) {
    result.text.push_back(' ');
  } else if (cell.chars[0] == static_cast<uint32_t>(-1)) {
    // libvterm's mark for the right half of a wide character: the left half shows it.
  } else {
    for (int i = 0; i < VTERM_MAX_CHARS_PER_CELL && cell.chars[i] != 0; ++i) {
      AppendUtf8(result.text, cell.chars[i]);
    }
  }
  const bool defaultFg = VTERM_COLOR_IS_DEFAULT_FG(&cell.fg);
  const bool defaultBg = VTERM_COLOR_IS_DEFAULT_BG(&cell.bg);
  result.defaultColors = defaultFg && defaultBg;
  result.foreground = defaultFg ? 7 : DosColor(cell.fg, -1);
  result.background = defaultBg ? 0 : DosColor(cell.bg, -1);
  if (cell.attrs.reverse != 0) std::swap(result.foreground, result.background);
  result.blink = cell.attrs.blink != 0;
  return result;
}

namespace {
VTermPos CursorOf(VTerm* vterm) {
  VTermPos pos{};
  vterm_state_get_cursorpos(vterm_obtain_state(vterm), &pos);
  return pos;
}
}  // namespace

int PtySession::CursorRow() const { return CursorOf(vterm_).row + 1; }

int PtySession::CursorColumn() const { return CursorOf(vterm_).col + 1; }

termios PtySession::CurrentModes() const {
  termios modes{};
  tcgetattr(slave_ >= 0 ? slave_ : master_, &modes);
  return modes;
}

void PtySession::Signal(int signal) const {
  if (!exited_) kill(pid_, signal);
}

void PtySession::SetModes(const termios& modes) const { tcsetattr(slave_, TCSANOW, &modes); }

void PtySession::WriteToTerminal(std::string_view bytes) const {
  while (!bytes.empty()) {
    const ssize_t written = write(slave_, bytes.data(), bytes.size());
    if (written <= 0) return;
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
}

bool PtySession::WaitStopped(int timeoutMs) {
  return WaitFor(
      [&] {
        int status = 0;
        const pid_t got = exited_ ? -1 : waitpid(pid_, &status, WNOHANG | WUNTRACED);
        if (got == pid_ && !WIFSTOPPED(status)) {
          exited_ = true;
          status_ = status;
        }
        return got == pid_ && WIFSTOPPED(status);
      },
      timeoutMs);
}

bool SameTerminalModes(const termios& left, const termios& right) {
  return left.c_iflag == right.c_iflag && left.c_oflag == right.c_oflag &&
         left.c_lflag == right.c_lflag && left.c_cflag == right.c_cflag &&
         std::memcmp(left.c_cc, right.c_cc, sizeof left.c_cc) == 0;
}

bool TypeWhenShown(PtySession& session, const std::function<std::string()>& output,
                   const std::vector<TypedStep>& steps) {
  for (const TypedStep& step : steps) {
    if (!session.WaitFor([&] { return output() == step.shown; })) return false;
    session.Send(step.keys);
  }
  return true;
}
