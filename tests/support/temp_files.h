// A folder of a test's own files, and files read and written whole.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <system_error>

// A new folder under the system's temporary folder, removed with everything in it, also after
// a test took its permissions away.
class TTempDir {
public:
    TTempDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "ts_test_XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("mkdtemp failed");
        }
        path_ = pattern;
    }
    ~TTempDir() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ignored);
        std::filesystem::remove_all(path_, ignored);
    }
    TTempDir(const TTempDir&) = delete;
    TTempDir& operator=(const TTempDir&) = delete;

    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

// While it lives, rescue copies of saves in place ($XDG_STATE_HOME) go to a folder of the
// test's own that an ordinary user may write too, not into the home of whoever runs the tests.
class TStateHome {
public:
    TStateHome() {
        std::filesystem::permissions(dir_.Path(), std::filesystem::perms::all);
        if (const char* old = std::getenv("XDG_STATE_HOME")) {
            old_ = old;
            hadOld_ = true;
        }
        ::setenv("XDG_STATE_HOME", dir_.Path().c_str(), 1);
    }
    ~TStateHome() {
        if (hadOld_) {
            ::setenv("XDG_STATE_HOME", old_.c_str(), 1);
        } else {
            ::unsetenv("XDG_STATE_HOME");
        }
    }
    TStateHome(const TStateHome&) = delete;
    TStateHome& operator=(const TStateHome&) = delete;

    // Where the rescue copies land.
    std::filesystem::path Rescues() const { return dir_.Path() / "tolvar"; }

private:
    TTempDir dir_;
    std::string old_;
    bool hadOld_ = false;
};

inline std::string ReadFile(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const std::string& name, const std::string& content) {
    std::ofstream(name, std::ios::binary | std::ios::trunc) << content;
}

// The names in a folder, hidden ones included.
inline std::set<std::string> Listing(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}
