// Whole-file reads and writes for the host build (POSIX).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <string>

#include "foundation/VXWholeFile.h"

namespace {

// Owns one POSIX descriptor. Close sets it to -1, so the destructor never closes it a second time,
// and it reports a negative descriptor (from a failed open) as success.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd_(fd) {}
    ~FileDescriptor() { Close(); }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd_; }
    bool Close() {
        if (fd_ < 0) return true;
        const int result = ::close(fd_);
        fd_ = -1;
        return result == 0;
    }

private:
    int fd_;
};

}  // namespace

// On any failure returns false and leaves |bytes| untouched. The swap runs only after a complete
// read.
bool VXReadWholeFile(const VXString& path, std::string& bytes) {
    FileDescriptor file(::open(path.ToUtf8().c_str(), O_RDONLY | O_CLOEXEC));
    struct stat info {};
    // Files of INT_MAX bytes or more, and anything that is not a regular file, are refused before
    // any memory is allocated.
    if (file.get() < 0 || ::fstat(file.get(), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size >= INT_MAX)
        return false;
    std::string content(static_cast<size_t>(info.st_size), '\0');
    size_t done = 0;
    while (done < content.size()) {
        const ssize_t got = ::read(file.get(), content.data() + done, content.size() - done);
        if (got < 0 && errno == EINTR) continue;
        if (got < 0) return false;
        if (got == 0) break;  // the file shrank while we read it
        done += static_cast<size_t>(got);
    }
    // Trims the buffer when the file shrank. Bytes added after fstat are not read.
    content.resize(done);
    bytes.swap(content);
    return true;
}

// Writes a uniquely named temporary file next to the target, then renames it over the target, so a
// reader sees either the old or the new content.
bool VXWriteWholeFile(const VXString& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    const std::string target = path.ToUtf8();
    const std::string temporary =
        target + ".~" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1)) + ".tmp";
    FileDescriptor file(::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644));
    if (file.get() < 0) return false;
    bool ok = true;
    size_t done = 0;
    while (ok && done < bytes.size()) {
        const ssize_t put = ::write(file.get(), bytes.data() + done, bytes.size() - done);
        if (put < 0 && errno == EINTR) continue;
        // A write of zero bytes counts as failure, so the loop cannot spin forever.
        ok = put > 0;
        if (ok) done += static_cast<size_t>(put);
    }
    ok = ok && ::fsync(file.get()) == 0;
    // Close runs even after a failure, because it is evaluated first. Its result counts because
    // close can report a failed write.
    ok = file.Close() && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    // On failure only the temporary file is removed; the target is never touched.
    if (!ok) ::unlink(temporary.c_str());
    return ok;
}
