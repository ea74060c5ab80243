/*
 * Saves the samples of one port as files in a folder. A picture, cloud or scan gets a file of its
 * own through save(), while numeric samples become rows of a CSV file that row() keeps open
 * between calls. Each visit() first asks keep() whether the sample is due. A picture that cannot
 * be encoded is reported and skipped, but a file that cannot be made or written ends the saving.
 * The visits share one scratch buffer without a lock, so they must come one at a time.
 */
#include "tools/watch/SnapshotSaver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "tools/watch/Snapshots.h"

namespace quillon {
namespace {

// Files made here are never replaced: a name taken already (a second run
// that reached the same time, another watch) gets "-2", "-3", ... before
// its extension.
const int kMaxVariants = 1000;

// Tries "a.csv", then "a-2.csv", and so on. The name needs a dot, or substr would throw at the
// second variant. path holds the last name tried, also on failure, for the caller's message.
std::FILE* createExclusive(const std::string& folder, const std::string& name, std::string& path) {
  const std::string::size_type dot = name.rfind('.');
  for (int variant = 1; variant <= kMaxVariants; ++variant) {
    path = folder + "/" +
           (variant == 1 ? name : name.substr(0, dot) + "-" + std::to_string(variant) + name.substr(dot));
    // The x flag makes the test for an existing file and its creation one step, so two processes
    // cannot both get the name.
    std::FILE* file = std::fopen(path.c_str(), "wbx");
    // Any other error would meet the next variants too, so it is returned at once with errno
    // intact.
    if (file != nullptr || errno != EEXIST) return file;
  }
  errno = EEXIST;
  return nullptr;
}

bool before(const RTC::Time& a, const RTC::Time& b) {
  return a.sec < b.sec || (a.sec == b.sec && a.nsec < b.nsec);
}

}  // namespace

bool prepareSnapshotFolder(const std::string& folder, std::string& error) {
  if (folder.empty()) {
    error = "no folder named";
    return false;
  }
  // Makes the parents first: "/a/b" gives "/a", then "/a/b". Starting at 1 skips a leading slash,
  // which would give an empty part.
  for (std::string::size_type at = 1; at != std::string::npos; ++at) {
    at = folder.find('/', at);
    const std::string part = folder.substr(0, at);
    if (mkdir(part.c_str(), 0777) != 0 && errno != EEXIST) {
      error = "cannot make " + part + ": " + std::strerror(errno);
      return false;
    }
    if (at == std::string::npos) break;
  }
  struct stat info;
  // mkdir also reports EEXIST for a plain file of that name, so the kind is checked here.
  if (stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) {
    error = folder + " is not a folder";
    return false;
  }
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    error = "cannot write into " + folder + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

SnapshotSaver::SnapshotSaver(const SnapshotTarget& target, std::ostream& problems)
    : target_(target), instance_(instanceName(target.component)), problems_(problems) {
  // keep() takes a remainder by this number, so zero must not stay.
  if (target_.every == 0) target_.every = 1;
  seriesTime_.sec = 0;
  seriesTime_.nsec = 0;
}

SnapshotSaver::~SnapshotSaver() { closeSeries(); }

// With every at 3 the first, fourth and seventh samples are kept. Once saving has stopped, samples
// are no longer counted.
bool SnapshotSaver::keep() { return !stopped_ && seen_++ % target_.every == 0; }

void SnapshotSaver::visit(const RTC::TimedDoubleSeq& sample) {
  if (keep()) row(sample.tm, seriesValues(sample));
}

void SnapshotSaver::visit(const RTC::TimedPose3D& sample) {
  if (keep()) row(sample.tm, seriesValues(sample));
}

void SnapshotSaver::visit(const RTC::TimedAcceleration3D& sample) {
  if (keep()) row(sample.tm, seriesValues(sample));
}

void SnapshotSaver::visit(const RTC::TimedAngularVelocity3D& sample) {
  if (keep()) row(sample.tm, seriesValues(sample));
}

void SnapshotSaver::visit(const RTC::CameraImage& sample) {
  if (!keep()) return;
  const std::string mime = encodeImage(sample, scratch_, error_);
  if (mime.empty()) {
    failed("the picture at t=" + timeText(sample.tm) + " is not saved: " + error_);
    return;
  }
  save(sample.tm, mime == "image/jpeg" ? "jpg" : "png", scratch_);
}

void SnapshotSaver::visit(const RTC::PointCloud& sample) {
  if (!keep()) return;
  plyCloud(sample, target_.cloudColours, instance_ + "." + target_.port + " t=" + timeText(sample.tm), scratch_);
  save(sample.tm, "ply", scratch_);
}

void SnapshotSaver::visit(const RTC::RangeData& sample) {
  if (!keep()) return;
  scanCsv(sample, scratch_);
  save(sample.tm, "csv", scratch_);
}

void SnapshotSaver::save(const RTC::Time& tm, const std::string& extension, const std::string& bytes) {
  std::string path;
  std::FILE* file = createExclusive(target_.folder, snapshotName(instance_, target_.port, tm, extension), path);
  if (file == nullptr) {
    stop("cannot make ", path, errno);
    return;
  }
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
  // Kept now because fclose may change errno.
  const int writeError = errno;
  // fclose writes out what is still buffered, so a full disk may show only here.
  if (std::fclose(file) != 0 || !written) {
    const int error = written ? errno : writeError;
    unlink(path.c_str());
    stop("cannot write ", path, error);
    return;
  }
  ++saved_;
  succeeded();
}

// Appends one row, opening a file named after the row's time if none is open. A time equal to the
// last one stays in the same file.
void SnapshotSaver::row(const RTC::Time& tm, const std::vector<double>& values) {
  // A time that goes back is a new run; a new width needs a new header.
  if (series_ != nullptr && (before(tm, seriesTime_) || values.size() != seriesWidth_)) closeSeries();
  if (series_ == nullptr) {
    series_ = createExclusive(target_.folder, snapshotName(instance_, target_.port, tm, "csv"), seriesPath_);
    if (series_ == nullptr) {
      stop("cannot make ", seriesPath_, errno);
      return;
    }
    // Counts complete rows and the header only; a failed write is cut back to this length.
    seriesBytes_ = 0;
    seriesWidth_ = values.size();
    // The header goes out in one write with the first row and counts only together with it.
    scratch_ = seriesCsvHeader(seriesLabels(target_.dataType), seriesWidth_);
  } else {
    scratch_.clear();
  }
  seriesTime_ = tm;
  appendSeriesCsvRow(tm, values, scratch_);
  // Each row reaches the file at once, so that a watch ended by a signal keeps them.
  if (std::fwrite(scratch_.data(), 1, scratch_.size(), series_) != scratch_.size() || std::fflush(series_) != 0) {
    const int error = errno;
    // Closed before the cut, as fclose may still write buffered bytes that would lengthen the file
    // again.
    closeSeries();
    // The part of the row that reached the file goes; so does a file
    // that holds no complete row.
    if (seriesBytes_ == 0 || truncate(seriesPath_.c_str(), seriesBytes_) != 0) unlink(seriesPath_.c_str());
    stop("cannot write ", seriesPath_, error);
    return;
  }
  seriesBytes_ += static_cast<long>(scratch_.size());
  ++saved_;
  succeeded();
}

// May be called with no file open. The null pointer makes the next row open a new file.
void SnapshotSaver::closeSeries() {
  if (series_ != nullptr) std::fclose(series_);
  series_ = nullptr;
}

// Reports the first of a run of failures: five bad pictures in a row give one line, and a saved
// one in between allows another.
void SnapshotSaver::failed(const std::string& what) {
  if (!failing_) problems_ << "quillon-watch: " << what << std::endl;
  failing_ = true;
}

void SnapshotSaver::succeeded() { failing_ = false; }

// The error comes as a number because calls made since the failure may have changed errno.
// Afterwards keep() turns samples down.
void SnapshotSaver::stop(const std::string& what, const std::string& path, int error) {
  problems_ << "quillon-watch: " << what << path << ": " << std::strerror(error) << "; saving stopped" << std::endl;
  stopped_ = true;
}

}  // namespace quillon
