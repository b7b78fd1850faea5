// A fresh folder of the system's temporary folder for one test, removed with its holder.
#pragma once

#include "glib_ownership.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace belmora::tests {

class TemporaryFolder {
public:
    explicit TemporaryFolder(const char* pattern) {
        ErrorHolder error;
        const GCharPtr made(g_dir_make_tmp(pattern, error.out()));
        EXPECT_TRUE(made) << error.message();
        if (made) path_ = made.get();
    }
    ~TemporaryFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::string& path() const { return path_; }

private:
    std::string path_;
};

}  // namespace belmora::tests
