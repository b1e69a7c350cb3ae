// The settings store outside Windows: $XDG_CONFIG_HOME/pausewell/settings.ini, one Name=value
// line per setting, read and written through the toolkit's file configuration class. Lines the
// program does not know are kept as they are (only their line ends become plain newlines). A
// save replaces the whole file at once (temporary file, flushed to disk, renamed over the old
// one), so a crash or a full disk never leaves a torn file behind.
#include "platform/common/UserConfigFolder.h"
#include "platform/Platform.h"

#include <wx/fileconf.h>
#include <wx/log.h>
#include <wx/mstream.h>
#include <wx/translation.h>

#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <memory>
#include <optional>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace platform {
namespace {

// Nineteen short lines need far less; anything larger is not a settings file of ours.
constexpr size_t kMaxSettingsFileSize = 64 * 1024;

// As many links in a row as the system itself follows in a path.
constexpr int kMostLinkHops = 40;

// Closes a file descriptor when it goes out of scope.
class FileDescriptor {
public:
    explicit FileDescriptor(int fd) : fd(fd) {}
    ~FileDescriptor() {
        if (fd >= 0)
            close(fd);
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;
    int get() const { return fd; }
    bool valid() const { return fd >= 0; }
    // Closes now and reports whether the close succeeded (a late write error shows here).
    bool Close() {
        int closing = fd;
        fd = -1;
        return close(closing) == 0;
    }

private:
    int fd;
};

std::string HomeDirectory() {
    const char* home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/')
        return home;
    const passwd* user = getpwuid(getuid());
    if (user != nullptr && user->pw_dir != nullptr && user->pw_dir[0] == '/')
        return user->pw_dir;
    return {};
}

} // namespace

std::string UserConfigFolder() {
    const char* configHome = std::getenv("XDG_CONFIG_HOME");
    if (configHome != nullptr && configHome[0] == '/')
        return configHome;
    std::string home = HomeDirectory();
    return home.empty() ? std::string() : home + "/.config";
}

namespace {

// The folder of the settings file; "" when the user has no home to put it in.
std::string SettingsDirectory() {
    std::string config = UserConfigFolder();
    return config.empty() ? std::string() : config + "/pausewell";
}

std::string SettingsPath(const std::string& directory) {
    return directory + "/settings.ini";
}

// The settings file as found on disk.
struct SettingsFile {
    enum class State {
        Missing,    // no file: the first run
        Damaged,    // readable but not a settings file (binary, oversized): read as empty
        Unreadable, // cannot be read at all (no permission, not a regular file, I/O error)
        Read,
    };
    State state = State::Missing;
    std::unique_ptr<wxFileConfig> lines; // set when Read, Damaged or Missing
    int error = 0;                       // the system's error code when Unreadable
};

// Turns the toolkit's assertions off while it exists. The file class asserts on some lines it
// reads (a group header repeated further down), which in a program with a user interface
// would ask the user whether to stop it; such lines are simply not ours, and the class reads
// on past them as it does without assertions.
class ToolkitAssertionsOff {
public:
    ToolkitAssertionsOff() : previous(wxSetAssertHandler(nullptr)) {}
    ~ToolkitAssertionsOff() { wxSetAssertHandler(previous); }
    ToolkitAssertionsOff(const ToolkitAssertionsOff&) = delete;
    ToolkitAssertionsOff& operator=(const ToolkitAssertionsOff&) = delete;

private:
    wxAssertHandler_t previous;
};

// The file class gives a line "!Name=value" a meaning of its own: a value that no save may
// change, which stands beside an ordinary line of the same name and, depending on the other
// names in the file, may be the one that is read. Such lines are not ours. The class gets them
// as comments, behind a mark that is taken off again when the file is saved; a line that
// already starts with the mark gets one more, so that every line comes back as it was. Empty
// lines get the mark too, as the class drops them when it reads from memory.
const std::string kHiddenLineMark = "#\x01";

bool StartsWithMark(const std::string& line) {
    return line.compare(0, kHiddenLineMark.size(), kHiddenLineMark) == 0;
}

bool HiddenFromParsing(const std::string& line) {
    if (line.empty() || StartsWithMark(line))
        return true;
    // Anything the class might skip as a blank before the name counts as one here.
    size_t first = line.find_first_not_of(" \t\v\f\x85\xa0");
    return first != std::string::npos && line[first] == '!';
}

// Calls take(line) for each line of bytes; "\r\n", "\r" and "\n" all end a line.
template <typename Take> void ForEachLine(const std::string& bytes, Take take) {
    size_t start = 0;
    while (start < bytes.size()) {
        size_t end = bytes.find_first_of("\r\n", start);
        if (end == std::string::npos) {
            take(bytes.substr(start), false);
            return;
        }
        take(bytes.substr(start, end - start), true);
        start = end + (bytes.compare(end, 2, "\r\n") == 0 ? 2 : 1);
    }
}

std::string HideLinesFromParsing(const std::string& bytes) {
    std::string text;
    text.reserve(bytes.size());
    ForEachLine(bytes, [&text](const std::string& line, bool ended) {
        if (HiddenFromParsing(line))
            text += kHiddenLineMark;
        text += line;
        if (ended)
            text += '\n';
    });
    return text;
}

std::string UnhideLines(const std::string& text) {
    std::string bytes;
    bytes.reserve(text.size());
    ForEachLine(text, [&bytes](const std::string& line, bool ended) {
        bytes += StartsWithMark(line) ? line.substr(kHiddenLineMark.size()) : line;
        if (ended)
            bytes += '\n';
    });
    return bytes;
}

// The lines of a settings file. The class keeps every line as it found it, except that line
// ends become plain newlines.
std::unique_ptr<wxFileConfig> ParseSettings(const std::string& bytes) {
    // The class logs every line it cannot make sense of; such lines are simply not ours.
    wxLogNull quiet;
    ToolkitAssertionsOff notOurs;
    const std::string text = HideLinesFromParsing(bytes);
    // Latin-1 takes every byte as it is, so lines in any encoding survive a save unchanged.
    wxMemoryInputStream input(text.data(), text.size());
    auto lines = std::make_unique<wxFileConfig>(input, wxConvISO8859_1);
    // Saves go through ReplaceFile only.
    lines->DisableAutoSave();
    lines->SetExpandEnvVars(false);
    return lines;
}

// Reads the open file whole, if it is text of a plausible size: no NUL byte and no more than
// the limit.
SettingsFile::State ReadContents(int fd, std::string& bytes) {
    char chunk[16 * 1024];
    for (;;) {
        ssize_t got = read(fd, chunk, sizeof chunk);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return SettingsFile::State::Unreadable;
        if (got == 0)
            return SettingsFile::State::Read;
        bytes.append(chunk, static_cast<size_t>(got));
        if (bytes.size() > kMaxSettingsFileSize ||
            std::memchr(chunk, '\0', static_cast<size_t>(got)))
            return SettingsFile::State::Damaged;
    }
}

SettingsFile ReadSettingsFile(const std::string& path) {
    using State = SettingsFile::State;
    // Non-blocking, so that a FIFO in the file's place cannot hold up the start.
    FileDescriptor fd(open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
    if (!fd.valid())
        return errno == ENOENT ? SettingsFile{State::Missing, ParseSettings({})}
                               : SettingsFile{State::Unreadable, nullptr, errno};
    struct stat info {};
    if (fstat(fd.get(), &info) != 0)
        return {State::Unreadable, nullptr, errno};
    if (!S_ISREG(info.st_mode))
        return {State::Unreadable, nullptr, S_ISDIR(info.st_mode) ? EISDIR : EINVAL};
    std::string bytes;
    switch (ReadContents(fd.get(), bytes)) {
    case State::Read:
        return {State::Read, ParseSettings(bytes)};
    case State::Damaged:
        return {State::Damaged, ParseSettings({})};
    default:
        return {State::Unreadable, nullptr, errno};
    }
}

// A whole decimal number in the signed 32-bit range, blanks around it allowed.
std::optional<int32_t> ParseInt32(const wxString& text) {
    std::string digits = wxString(text).Trim(true).Trim(false).ToStdString(wxConvISO8859_1);
    int32_t value = 0;
    const char* end = digits.data() + digits.size();
    auto [stop, error] = std::from_chars(digits.data(), end, value, 10);
    if (error != std::errc() || stop != end)
        return std::nullopt;
    return value;
}

bool WriteAll(int fd, const std::string& bytes) {
    size_t total = 0;
    while (total < bytes.size()) {
        ssize_t done = write(fd, bytes.data() + total, bytes.size() - total);
        if (done < 0 && errno == EINTR)
            continue;
        if (done == 0)
            errno = EIO;
        if (done <= 0)
            return false;
        total += static_cast<size_t>(done);
    }
    return true;
}

// Replaces the file in one step: a reader, or the next start after a crash or a power loss,
// finds either the old file or the new one, never a mixture. The system's error code when it
// could not, 0 when it did.
int ReplaceFile(const std::string& directory, const std::string& path, const std::string& bytes) {
    std::string tempPath = path + ".XXXXXX";
    // mkostemp creates the file with mode 0600 and a name no other instance uses.
    FileDescriptor temp(mkostemp(tempPath.data(), O_CLOEXEC));
    if (!temp.valid())
        return errno;
    bool stored = WriteAll(temp.get(), bytes) && fsync(temp.get()) == 0;
    int error = stored ? 0 : errno;
    if (!temp.Close() && stored) {
        stored = false;
        error = errno;
    }
    if (stored && rename(tempPath.c_str(), path.c_str()) != 0) {
        stored = false;
        error = errno;
    }
    if (!stored) {
        unlink(tempPath.c_str());
        return error;
    }
    // The rename itself reaches the disk only with the folder.
    FileDescriptor folder(open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.valid())
        fsync(folder.get());
    return 0;
}

// Makes the folder and those above it that are missing, each for the user alone. The system's
// error code when it cannot, 0 when the folder is there.
int MakeFolders(const std::string& directory) {
    struct stat info {};
    if (stat(directory.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? 0 : ENOTDIR;
    if (errno != ENOENT)
        return errno;
    const size_t slash = directory.find_last_of('/');
    if (slash != std::string::npos && slash > 0)
        if (int error = MakeFolders(directory.substr(0, slash)); error != 0)
            return error;
    return mkdir(directory.c_str(), 0700) == 0 || errno == EEXIST ? 0 : errno;
}

using Values = std::vector<std::pair<std::string, int32_t>>;

// Gathered writes while a SettingsWriteBatch exists, and the file read once while a
// SettingsReadBatch exists. Only the GUI thread uses the store.
int writeBatchDepth = 0;
Values pendingWrites;
int readBatchDepth = 0;
std::optional<SettingsFile> readSnapshot;

// Why the store failed, for the user; "" when it did not.
std::string StoreValues(const Values& values) {
    std::string directory = SettingsDirectory();
    if (directory.empty())
        return wxTRANSLATE("the user has no home folder");
    if (int error = MakeFolders(directory); error != 0)
        return std::strerror(error);
    std::string path = SettingsPath(directory);
    SettingsFile file = ReadSettingsFile(path);
    // A file that cannot be read may still hold what the user wants kept.
    if (file.state == SettingsFile::State::Unreadable)
        return std::strerror(file.error);
    readSnapshot.reset();
    const std::string notTaken = wxTRANSLATE("the settings file did not take the values");
    for (const auto& [name, value] : values) {
        const wxString text = wxString::Format("%ld", static_cast<long>(value));
        wxString stored;
        if (!file.lines->Write(name, text) || !file.lines->Read(name, &stored) || stored != text)
            return notTaken;
    }
    wxMemoryOutputStream output;
    if (!file.lines->Save(output, wxConvISO8859_1))
        return notTaken;
    std::string text(output.GetSize(), '\0');
    output.CopyTo(text.data(), text.size());
    // A settings file that links to one kept elsewhere (with the user's other settings) stays a
    // link: what it links to is replaced, or written where the link points if it is not there
    // yet. A link into a folder that is not there, or in a loop, is replaced itself.
    std::filesystem::path target = path;
    std::error_code error;
    for (int hop = 0; hop < kMostLinkHops && std::filesystem::is_symlink(target, error); ++hop) {
        const std::filesystem::path next = std::filesystem::read_symlink(target, error);
        if (error)
            break;
        target = next.is_absolute() ? next : target.parent_path() / next;
    }
    if (target != path && !std::filesystem::is_symlink(target, error) &&
        std::filesystem::is_directory(target.parent_path(), error)) {
        path = target.string();
        directory = target.parent_path().string();
    }
    const int replaceError = ReplaceFile(directory, path, UnhideLines(text));
    return replaceError == 0 ? "" : std::strerror(replaceError);
}

} // namespace

bool ReadIntSetting(const std::string& name, int32_t& value) {
    for (auto pending = pendingWrites.rbegin(); pending != pendingWrites.rend(); ++pending) {
        if (pending->first == name) {
            value = pending->second;
            return true;
        }
    }
    std::string directory = SettingsDirectory();
    if (directory.empty())
        return false;
    std::optional<SettingsFile> once;
    std::optional<SettingsFile>& file = readBatchDepth > 0 ? readSnapshot : once;
    if (!file)
        file = ReadSettingsFile(SettingsPath(directory));
    if (!file->lines)
        return false;
    wxString text;
    if (!file->lines->Read(name, &text))
        return false;
    std::optional<int32_t> number = ParseInt32(text);
    if (!number)
        return false;
    value = *number;
    return true;
}

bool WriteIntSetting(const std::string& name, int32_t value) {
    if (writeBatchDepth > 0) {
        pendingWrites.emplace_back(name, value);
        return true;
    }
    return StoreValues({{name, value}}).empty();
}

SettingsWriteBatch::SettingsWriteBatch() {
    ++writeBatchDepth;
}

SettingsWriteBatch::~SettingsWriteBatch() {
    if (!finished)
        Finish();
}

std::string SettingsWriteBatch::Finish() {
    finished = true;
    if (--writeBatchDepth > 0 || pendingWrites.empty())
        return "";
    Values values;
    values.swap(pendingWrites);
    return StoreValues(values);
}

SettingsReadBatch::SettingsReadBatch() {
    ++readBatchDepth;
}

SettingsReadBatch::~SettingsReadBatch() {
    if (--readBatchDepth == 0)
        readSnapshot.reset();
}

} // namespace platform
