// Writing a file so that it appears whole or not at all: the bytes go to a
// temporary file in the target's own folder (same file system, so the final
// rename is atomic), which is flushed, synced to the disk (when it replaces
// a file) and renamed over the target. Until Commit() nothing of the target
// changes; a writer that fails or throws leaves the old file as it was and no
// temporary file behind.
//
// Every writer of the program's files uses it: the FITS, SBIG, 16-bit TIFF
// and Photoshop writers, the picture formats, the compressed FITS and the
// text writers (comma text, reports, bad pixel maps, projects, downloads).
//
// One rule for the target, whatever writes it: a symbolic link is written
// through to the file it names (the link stays); a link that leads nowhere
// (dangling, or a loop) is refused, and so is a read-only file - both with a
// message naming the target, before anything is written.
#pragma once

#include "Exception.h"

#include <csignal>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

class AtomicFile {
public:
    // Reserves a fresh temporary file (exclusive create, random name) next to
    // `target`. Throws Exception naming the folder when it cannot be made.
    explicit AtomicFile(std::string target) : target_(CheckedTarget(std::move(target))) {
        const std::string folder = FolderOf(target_);
        for (int attempt = 0; attempt < 100; ++attempt) {
            char suffix[17];
            std::snprintf(suffix, sizeof suffix, "%016llx", static_cast<unsigned long long>(randomBits()));
            std::string path = folder + "/." + NamePart(target_) + "." + suffix + ".tmp";
            const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd >= 0) {
                fd_ = fd;
                temp_ = std::move(path);
                return;
            }
            if (errno != EEXIST) fail("Cannot create a file in the folder \"" + folder + "\"", errno);
        }
        throw Exception("Cannot create a file in the folder \"" + folder + "\": no free temporary name");
    }

    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    ~AtomicFile() {
        if (fd_ >= 0) ::close(fd_);
        if (!temp_.empty()) ::unlink(temp_.c_str());
    }

    const std::string& Target() const { return target_; }
    const std::string& TempPath() const { return temp_; }
    // The open descriptor of the temporary file (for zlib's gzdopen and the
    // like); -1 after HandOver().
    int Descriptor() const { return fd_; }

    // Appends bytes; throws Exception with the system's reason on failure.
    void Write(const void* data, std::size_t size) {
        const auto* p = static_cast<const std::uint8_t*>(data);
        while (size > 0) {
            const ssize_t n = ::write(fd_, p, size);
            if (n < 0) {
                if (errno == EINTR) continue;
                fail("Cannot write the file \"" + target_ + "\"", errno);
            }
            p += n;
            size -= static_cast<std::size_t>(n);
        }
    }

    // For a library that insists on creating the file itself (CFITSIO): the
    // reserved name is freed and the library creates it; Commit() then syncs
    // and renames whatever it wrote there.
    const std::string& HandOver() {
        ::close(fd_);
        fd_ = -1;
        ::unlink(temp_.c_str());
        return temp_;
    }

    // Syncs the data to the disk when an old file is replaced, renames the
    // file over the target and then syncs the folder entry. Throws Exception naming the target on failure, and the
    // old target is then untouched.
    void Commit() {
        if (fd_ < 0) {
            fd_ = ::open(temp_.c_str(), O_RDONLY | O_CLOEXEC);
            if (fd_ < 0) fail("Cannot write the file \"" + target_ + "\"", errno);
        }
        // A file that is replaced keeps its permissions; a new one gets the
        // process's umask like any new file.
        struct stat old {};
        const bool replacing = ::stat(target_.c_str(), &old) == 0;
        if (replacing && S_ISREG(old.st_mode)) ::fchmod(fd_, old.st_mode & 07777);
        // The wait for the disk protects an old file from being replaced by
        // one whose data are not there yet; a new name has nothing to lose,
        // and a batch of new files would otherwise wait for the disk one by
        // one.
        if (replacing && ::fsync(fd_) != 0) fail("Cannot write the file \"" + target_ + "\"", errno);
        const int closed = ::close(fd_);
        fd_ = -1;
        if (closed != 0) fail("Cannot write the file \"" + target_ + "\"", errno);
        if (::rename(temp_.c_str(), target_.c_str()) != 0)
            fail("Cannot replace the file \"" + target_ + "\"", errno);
        temp_.clear();
        const int dir = replacing ? ::open(FolderOf(target_).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC) : -1;
        if (dir >= 0) {
            ::fsync(dir); // best effort: the data are already safe
            ::close(dir);
        }
    }

    // The file a write of `target` really replaces, by the rule above:
    // `target` itself, or the file its symbolic link names. Throws Exception
    // naming `target` for a dangling or looping link and a read-only file.
    static std::string CheckedTarget(std::string target) {
        const std::string given = target;
        struct stat st {};
        if (::lstat(target.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
            char* real = ::realpath(target.c_str(), nullptr);
            if (!real) {
                const int error = errno;
                if (error == ENOENT)
                    throw Exception("Cannot write the file \"" + target +
                                    "\": it is a symbolic link to a file that does not exist");
                fail("Cannot write the file \"" + target + "\"", error);
            }
            std::string resolved = real;
            std::free(real);
            target = std::move(resolved);
        }
        if (::stat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
            // The mode bits first: the superuser may write anything, but a
            // file marked read-only is not the user's to replace.
            const bool noWriteBits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0;
            if (noWriteBits || (::access(target.c_str(), W_OK) != 0 && (errno == EACCES || errno == EROFS)))
                throw Exception("Cannot write the file \"" + given + "\": the file is read-only");
        }
        return target;
    }

    // Writes `size` bytes as the whole new content of `target`.
    static void WriteAll(const std::string& target, const void* data, std::size_t size) {
        AtomicFile file(target);
        file.Write(data, size);
        file.Commit();
    }

    // A write past the process's file-size limit raises SIGXFSZ, which ends
    // the program; ignored, the write fails with EFBIG and its reason is
    // shown like any other. Called once at start-up by the program and tools.
    static void IgnoreFileSizeSignal() { std::signal(SIGXFSZ, SIG_IGN); }

    static std::string FolderOf(const std::string& path) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return ".";
        if (slash == 0) return "/";
        return path.substr(0, slash);
    }

    static std::string NamePart(const std::string& path) {
        const auto slash = path.rfind('/');
        return slash == std::string::npos ? path : path.substr(slash + 1);
    }

private:
    [[noreturn]] static void fail(const std::string& what, int error) {
        throw Exception(what + ": " + std::strerror(error));
    }

    static std::uint64_t randomBits() {
        static thread_local std::mt19937_64 gen{std::random_device{}()};
        return gen();
    }

    std::string target_;
    std::string temp_;
    int fd_ = -1;
};
