/*
 * Gives each test its own scratch directory as current directory, a drive table with D: alone, and
 * a trap that notes failures instead of ending the run. Codes gather until TakeCodes() hands them
 * over, and TearDown fails a test that leaves some behind. The notes are file-level because the
 * trap is a plain function without access to the fixture.
 */
#include "tests/files/files_fixture.h"

#include <fcntl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "platform/files.h"
#include "platform/report.h"
#include "tests/support/drive_reload.h"

namespace {
std::vector<int> recorded;
std::string lastReason;  // the reason of the last failure the trap received

void RecordAndResume(FailureCode code) {
  recorded.push_back(code);
  lastReason = ReasonInHand();
}

[[noreturn]] void UnexpectedReport(FailureCode code) {
  std::fprintf(stderr, "failure report reached with code %d\n", code);
  std::abort();
}
}  // namespace

void FilesTest::SetUp() {
  scratch_ = std::make_unique<ScratchDir>("tirloska-files");
  work_ = scratch_->path();
  startDirectory_ = std::filesystem::current_path();
  ASSERT_EQ(chdir(work_.c_str()), 0);
  // Drive variables from the caller's environment would otherwise show up in the table that
  // SetDrive reloads below.
  for (char letter = 'A'; letter <= 'Z'; ++letter) {
    unsetenv((std::string("DOS_DRIVE_") + letter).c_str());
  }
  MakeDirectory("drive");
  SetDrive('D', "drive");
  recorded.clear();
  lastReason.clear();
  InstallTrap(RecordAndResume, UnexpectedReport);
}

void FilesTest::TearDown() {
  CloseAllSilently();
  // front() is evaluated only when the expectation fails, so never on an empty vector.
  EXPECT_TRUE(recorded.empty()) << "codes not looked at, first " << recorded.front();
  // Leaves the scratch directory before it is released.
  EXPECT_EQ(chdir(startDirectory_.c_str()), 0) << startDirectory_;
  scratch_.reset();
}

void FilesTest::MakeFile(const std::string& relative, const std::string& bytes,
                         bool readOnly) const {
  std::ofstream out(Path(relative), std::ios::binary);
  out << bytes;
  // Closed before the check, so that an error in flushing the last bytes is seen too.
  out.close();
  ASSERT_TRUE(out) << relative;
  if (readOnly) {
    ASSERT_EQ(chmod(Path(relative).c_str(), 0444), 0);
  }
}

bool FilesTest::FullDrive(Mounts& mounts, char letter, const std::string& relative) const {
  if (!mounts.Tmpfs(Path(relative), "16k")) return false;
  const int filler = open(Path(relative + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
  if (filler < 0) return false;
  const std::string block(4096, 'f');
  // Sizes go 4096, 2048, down to 1, each repeated until a write fails or falls short. The loop
  // thus ends only once a single byte no longer fits.
  for (std::size_t size = block.size(); size > 0; size /= 2) {
    while (write(filler, block.data(), size) == static_cast<ssize_t>(size)) {
    }
  }
  close(filler);
  SetDrive(letter, relative);
  return true;
}

void FilesTest::MakeDirectory(const std::string& relative) const {
  std::filesystem::create_directories(Path(relative));
}

// A missing file also reads as "", so use Exists() to tell the two apart.
std::string FilesTest::ReadFile(const std::string& relative) const {
  std::ifstream in(Path(relative), std::ios::binary);
  std::stringstream bytes;
  bytes << in.rdbuf();
  return bytes.str();
}

bool FilesTest::Exists(const std::string& relative) const {
  struct stat status {};
  return lstat(Path(relative).c_str(), &status) == 0;
}

void FilesTest::SetDrive(char letter, const std::string& hostPath) const {
  // For example, "drive" becomes work_ + "/drive", while "/" stays as it is.
  const std::string path = hostPath[0] == '/' ? hostPath : Path(hostPath);
  setenv((std::string("DOS_DRIVE_") + letter).c_str(), path.c_str(), 1);
  ReloadDriveTable();
}

std::vector<int> FilesTest::TakeCodes() {
  std::vector<int> codes;
  // The swap empties the record, but lastReason stays for ReportedReason().
  codes.swap(recorded);
  return codes;
}

std::string StandardErrorOf(const std::string& file, const std::function<void()>& write) {
  // Flushed before each switch, so earlier text goes to the old target and the captured text to
  // the file. Redirecting the descriptor itself also catches what child processes write.
  std::fflush(stderr);
  const int saved = dup(STDERR_FILENO);
  const int into = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  dup2(into, STDERR_FILENO);
  close(into);
  write();
  std::fflush(stderr);
  dup2(saved, STDERR_FILENO);
  close(saved);
  std::ifstream in(file, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string ReportedReason(const std::string& file) {
  ReportReason(lastReason);
  lastReason.clear();
  return StandardErrorOf(file, [] { WriteDeferredMessages(); });
}

void ForgetReason() { lastReason.clear(); }
