// A directory of its own for each test. CTest runs the tests of one program as separate
// processes at the same time, and the same tests of another build tree may run beside them, so
// no two tests may share a path: the name carries the test's suite and name and the process id.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

namespace tarvik_test {

class test_directory {
public:
    // TempDir/SUITE.NAME.PID, created empty.
    test_directory()
    {
        const testing::TestInfo *t = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = t ? std::string(t->test_suite_name()) + "." + t->name() : "no_test";
        for (char &c : name)
            if (c == '/')
                c = '_';   // parameterised tests are named SUITE/NAME/N
        path_ = (std::filesystem::path(testing::TempDir()) / (name + "." + std::to_string(getpid()))).string();
        std::filesystem::remove_all(path_);
        std::filesystem::create_directories(path_);
    }
    // Kept when the test failed, for a look at what it left.
    ~test_directory()
    {
        std::error_code ignored;
        if (!testing::Test::HasFailure())
            std::filesystem::remove_all(path_, ignored);
    }
    test_directory(const test_directory &) = delete;
    test_directory &operator=(const test_directory &) = delete;

    const std::string &path() const { return path_; }
    std::string operator/(const std::string &file) const { return path_ + "/" + file; }

private:
    std::string path_;
};

} // namespace tarvik_test
