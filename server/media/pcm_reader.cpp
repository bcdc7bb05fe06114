/*
 * Implements the file side of PcmReader. open sizes the decoded file and keeps only its
 * descriptor, and read fetches any stretch with positional reads. A reader built from memory has
 * fd_ of -1, so read copies from its span instead. Moves hand the descriptor over and set the
 * source's to -1, so only the reader holding it closes it.
 */
#include "media/pcm_reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <stdexcept>
#include <string>
#include <utility>

namespace quorvel {

PcmReader PcmReader::open(const std::filesystem::path& pcm_file) {
  const int fd = ::open(pcm_file.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw std::runtime_error("cannot open decoded audio " + pcm_file.string());
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    ::close(fd);
    throw std::runtime_error("cannot size decoded audio " + pcm_file.string());
  }
  // Read front to back, mostly: let the kernel read ahead.
  ::posix_fadvise(fd, 0, 0, POSIX_FADV_SEQUENTIAL);
  // The count is whole samples: the division drops a trailing odd byte, so 32,001 bytes give
  // 16,000 samples.
  return PcmReader(fd, static_cast<std::size_t>(st.st_size) / sizeof(std::int16_t));
}

PcmReader::~PcmReader() {
  if (fd_ >= 0) ::close(fd_);
}

PcmReader::PcmReader(PcmReader&& other) noexcept
    : memory_(std::exchange(other.memory_, {})),
      fd_(std::exchange(other.fd_, -1)),
      count_(std::exchange(other.count_, 0)) {}

PcmReader& PcmReader::operator=(PcmReader&& other) noexcept {
  if (this != &other) {
    // The descriptor this reader held is closed before the other's is taken over; otherwise the
    // old file would stay open.
    if (fd_ >= 0) ::close(fd_);
    memory_ = std::exchange(other.memory_, {});
    fd_ = std::exchange(other.fd_, -1);
    count_ = std::exchange(other.count_, 0);
  }
  return *this;
}

std::size_t PcmReader::read(std::size_t begin, std::span<std::int16_t> out) const {
  // Reading at or past the end gives 0, not an error. Near the end n is clipped: with count 100,
  // begin 90 and room for 32, it is 10.
  if (begin >= count_) return 0;
  const std::size_t n = std::min(out.size(), count_ - begin);
  if (fd_ < 0) {
    std::copy_n(memory_.begin() + static_cast<std::ptrdiff_t>(begin), n, out.begin());
    return n;
  }
  // pread takes an explicit offset and leaves the descriptor's file position untouched, which is
  // why read can be const.
  auto* bytes = reinterpret_cast<char*>(out.data());
  std::size_t done = 0;
  const std::size_t wanted = n * sizeof(std::int16_t);
  while (done < wanted) {
    const ssize_t got =
        ::pread(fd_, bytes + done, wanted - done, static_cast<off_t>(begin * sizeof(std::int16_t) + done));
    // An interrupted read is retried. A short read just loops for the rest, at the advanced
    // offset.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw std::runtime_error(std::string("cannot read decoded audio: ") + std::strerror(errno));
    // Zero bytes before the counted total means the file is shorter now than when open sized it.
    if (got == 0) throw std::runtime_error("the decoded audio ended early");
    done += static_cast<std::size_t>(got);
  }
  return n;
}

std::vector<std::int16_t> PcmReader::stretch(std::size_t begin, std::size_t end) const {
  end = std::min(end, count_);
  if (begin >= end) return {};
  std::vector<std::int16_t> out(end - begin);
  // out was sized to end - begin, already within count_, so read fills it wholly.
  read(begin, out);
  return out;
}

}  // namespace quorvel
