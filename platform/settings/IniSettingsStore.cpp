// The settings store in one INI file per application.
//
// The text form and its escapes are in IniFormat.h. The file is read when it
// is first needed and again whenever it is found changed (another process or
// a hand edit: a different inode, size, modification or change time), so no
// change made elsewhere is overwritten with stale contents. Each change is
// saved at once by an atomic replacement (platform/files/AtomicFile.h), so a
// reader or a crash sees the old file or the new one and never a mix; the file
// keeps its mode. A change that cannot be saved is kept in memory for this run
// and written to the debug channel.

#include "platform/settings/IniSettingsStore.h"

#include "platform/settings/SettingsStore.h"

#include "platform/debug/DebugOutput.h"
#include "platform/files/AtomicFile.h"
#include "platform/files/RegularFile.h"
#include "platform/settings/IniFormat.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include <fcntl.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace settings {
namespace {

// Settings are a few hundred bytes; anything this large is not a settings file.
constexpr off_t kLargestFile = 64 * 1024 * 1024;

struct Stamp {
    enum State { Unknown, Missing, Present, Unstatable } state = Unknown;
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = 0;
    timespec mtime{}, ctime{};

    bool operator==(const Stamp& o) const
    {
        const auto same = [](const timespec& a, const timespec& b) {
            return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec;
        };
        return state == o.state && dev == o.dev && ino == o.ino && size == o.size && same(mtime, o.mtime)
               && same(ctime, o.ctime);
    }
};

Stamp stampOf(const std::string& path, struct stat* info = nullptr)
{
    struct stat st {};
    Stamp stamp;
    if (::stat(path.c_str(), &st) != 0) {
        stamp.state = (errno == ENOENT || errno == ENOTDIR) ? Stamp::Missing : Stamp::Unstatable;
        return stamp;
    }
    stamp.state = Stamp::Present;
    stamp.dev = st.st_dev;
    stamp.ino = st.st_ino;
    stamp.size = st.st_size;
    stamp.mtime = st.st_mtim;
    stamp.ctime = st.st_ctim;
    if (info)
        *info = st;
    return stamp;
}

std::string homeFolder()
{
    if (const char* home = std::getenv("HOME"); home && *home)
        return home;
    if (const passwd* entry = ::getpwuid(::getuid()); entry && entry->pw_dir && *entry->pw_dir)
        return entry->pw_dir;
    return ".";
}

} // namespace

struct IniSettingsStore::Data {
    ini::Document doc;
    Stamp stamp;
    bool readable = true; // false: the file is not a settings file and is never written
    bool reported = false; // the refusal for this version of the file is on the debug channel
};

std::string configHome()
{
    if (const char* config = std::getenv("XDG_CONFIG_HOME"); config && config[0] == '/')
        return config;
    return homeFolder() + "/.config";
}

std::string IniSettingsStore::defaultPath(const std::string& application)
{
    return configHome() + "/" + application + "/" + application + ".ini";
}

IniSettingsStore::IniSettingsStore(std::string path)
    : path_(std::move(path))
    , data_(std::make_unique<Data>())
{
}

IniSettingsStore::~IniSettingsStore() = default;

void IniSettingsStore::refresh()
{
    Data& d = *data_;
    struct stat info {};
    const Stamp now = stampOf(path_, &info);
    if (now == d.stamp)
        return;
    d.stamp = now;
    d.reported = false;
    d.doc = {};
    d.readable = true;
    if (now.state == Stamp::Missing)
        return;
    std::optional<std::string> bytes;
    // What is no regular file, or too large, reads as unreadable: mayChange
    // says so on the debug channel and leaves it alone.
    if (now.state == Stamp::Present && S_ISREG(info.st_mode) && info.st_size <= kLargestFile)
        bytes = files::readRegularFile(path_, static_cast<std::size_t>(kLargestFile)).contents;
    std::optional<ini::Document> doc;
    if (bytes)
        doc = ini::parse(*bytes);
    if (doc)
        d.doc = std::move(*doc);
    else
        d.readable = false;
}

bool IniSettingsStore::mayChange()
{
    refresh();
    if (data_->readable)
        return true;
    if (!data_->reported) {
        debug::write("Settings file " + path_ + " cannot be read; it is left as it is and changes are not saved\n");
        data_->reported = true;
    }
    return false;
}

void IniSettingsStore::save()
{
    // Write through a link to the file it names, so a linked settings file stays linked.
    std::error_code ec;
    std::filesystem::path target = path_;
    if (std::filesystem::is_symlink(target, ec)) {
        const std::filesystem::path resolved = std::filesystem::weakly_canonical(target, ec);
        if (!ec)
            target = resolved;
    }
    const auto fail = [&](const std::string& what, int error) {
        debug::write("Settings file " + path_ + " cannot be saved (" + what + ": " + std::strerror(error)
                        + "); the change holds only until the program ends\n");
    };
    if (target.has_parent_path()) {
        std::filesystem::create_directories(target.parent_path(), ec);
        if (ec) {
            fail("creating its folder", ec.value());
            return;
        }
    }
    const files::ReplaceResult replaced = files::replaceFile(target.string(), ini::serialize(data_->doc), 0666);
    if (!replaced.ok()) {
        fail(replaced.step, replaced.error);
        return;
    }
    data_->stamp = stampOf(path_);
}

std::string IniSettingsStore::getSetting(const std::string& section, const std::string& key)
{
    refresh();
    ini::Section* s = data_->doc.find(section);
    const ini::Line* line = s ? ini::Document::findEntry(*s, key) : nullptr;
    return line ? line->value : std::string();
}

void IniSettingsStore::saveSetting(const std::string& section, const std::string& key, const std::string& value)
{
    if (!mayChange())
        return;
    ini::Section* s = data_->doc.find(section);
    if (!s)
        s = &data_->doc.add(section);
    if (ini::Document::set(*s, key, value))
        save();
}

KeyValues IniSettingsStore::getAllSettings(const std::string& section)
{
    refresh();
    KeyValues all;
    if (const ini::Section* s = data_->doc.find(section))
        for (const ini::Line& line : s->lines)
            if (line.kind == ini::Line::Entry)
                all.emplace_back(line.key, line.value);
    return all;
}

void IniSettingsStore::deleteSection(const std::string& section)
{
    if (!mayChange())
        return;
    auto& sections = data_->doc.sections;
    const auto before = sections.size();
    std::erase_if(sections, [&](const ini::Section& s) { return s.name == section; });
    if (sections.size() != before)
        save();
}

} // namespace settings
