#pragma once
// A temporary folder for one test, removed with everything in it when the
// test ends, and the few ways tests fill it.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

namespace testing_support {

class TempFolder {
public:
    // A new folder named "ivorel-<stem>-XXXXXX" in the temporary folder.
    explicit TempFolder(const std::string& stem = "test") {
#ifndef _WIN32
        std::string tmpl = "/tmp/ivorel-" + stem + "-XXXXXX";
        std::vector<char> buf(tmpl.begin(), tmpl.end());
        buf.push_back(0);
        const char* dir = mkdtemp(buf.data());
        // Without a folder of its own the test stops here: the destructor
        // removes the whole folder, which must never be a shared one.
        if (!dir) {
            std::perror("mkdtemp");
            std::abort();
        }
        root = dir;
#else
        static int serial = 0;
        root = (std::filesystem::temp_directory_path() /
                ("ivorel-" + stem + "-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++serial)))
                   .string();
        std::filesystem::create_directories(root);
#endif
    }
    ~TempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    std::string path(const std::string& name) const { return root + "/" + name; }
    void writeText(const std::string& name, const std::string& text) const {
        std::ofstream(path(name), std::ios::binary) << text;
    }
    void writeBytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
        std::ofstream o(path(name), std::ios::binary);
        o.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }
    // 16-bit little-endian samples into the file `name`.
    void writeRaw(const std::string& name, const std::vector<int16_t>& samples) const {
        std::vector<uint8_t> b;
        b.reserve(samples.size() * 2);
        for (int16_t s : samples) {
            b.push_back(static_cast<uint8_t>(s & 0xff));
            b.push_back(static_cast<uint8_t>((s >> 8) & 0xff));
        }
        writeBytes(name, b);
    }

    std::string root;
};

}  // namespace testing_support
