// A test fixture that points HOME at a fresh temporary folder for the
// duration of one test, so nothing touches the real data folder.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace quilm::testing {

class TempHome : public ::testing::Test {
protected:
    void SetUp() override {
        char tmpl[] = "/tmp/quilm-home-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        home_ = tmpl;
        const char* old = std::getenv("HOME");
        had_home_ = old != nullptr;
        if (old) old_home_ = old;
        ::setenv("HOME", home_.c_str(), 1);
    }
    void TearDown() override {
        if (had_home_) {
            ::setenv("HOME", old_home_.c_str(), 1);
        } else {
            ::unsetenv("HOME");
        }
        std::error_code ec;
        std::filesystem::remove_all(home_, ec);
    }
    // A sub-folder of the data folder below the temporary HOME.
    std::filesystem::path data_dir(const char* sub) const { return home_ / ".local/share/quilm" / sub; }
    void put_file(const char* sub, const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories(data_dir(sub));
        std::ofstream(data_dir(sub) / name, std::ios::binary) << bytes;
    }

    std::filesystem::path home_;
    std::string old_home_;
    bool had_home_ = false;
};

}  // namespace quilm::testing
