// Two instances of the program share one cookie file; neither loses the
// other's cookies. Each jar here has its own curl share, as a process would.

#include "platform/facilities/cookie_jar.hpp"

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>

namespace tallyra {
namespace {

namespace fs = std::filesystem;

// What a response's Set-Cookie header does to the jar.
void set_cookie(platform::CookieJar& jar, const std::string& header) {
    platform::curl::EasyPtr handle(curl_easy_init());
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, jar.share());
    curl_easy_setopt(handle.get(), CURLOPT_COOKIELIST, ("Set-Cookie: " + header).c_str());
}

void set(platform::CookieJar& jar, const std::string& name, const std::string& value) {
    set_cookie(jar, name + "=" + value + "; domain=tallyra.se; path=/; max-age=3600");
}

void remove(platform::CookieJar& jar, const std::string& name) {
    set_cookie(jar, name + "=; domain=tallyra.se; path=/; max-age=0");
}

// name=value of every cookie in the file, in the file's order.
std::vector<std::string> cookies_in(const fs::path& file) {
    std::ifstream in(file);
    std::vector<std::string> cookies;
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || (line[0] == '#' && !line.starts_with("#HttpOnly_"))) {
            continue;
        }
        std::vector<std::string> fields;
        std::istringstream split(line);
        for (std::string field; std::getline(split, field, '\t');) {
            fields.push_back(field);
        }
        cookies.push_back(fields.at(5) + "=" + (fields.size() > 6 ? fields[6] : ""));
    }
    std::sort(cookies.begin(), cookies.end());
    return cookies;
}

class CookieJarTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tallyra-cookies-XXXXXX";
        m_folder = ::mkdtemp(pattern);
        m_file = m_folder / "data" / ".cookies";
    }
    void TearDown() override { fs::remove_all(m_folder); }

    fs::path m_folder;
    fs::path m_file;
};

TEST_F(CookieJarTest, EachInstanceKeepsTheOthersCookies) {
    platform::CookieJar first(m_file);
    platform::CookieJar second(m_file);
    set(first, "session", "one");
    ASSERT_TRUE(first.save());
    set(second, "locale", "sv");
    ASSERT_TRUE(second.save());
    EXPECT_EQ(cookies_in(m_file), (std::vector<std::string>{"locale=sv", "session=one"}));

    // A change wins over the copy on disk; a cookie that one instance never
    // held stays as the other left it.
    set(first, "session", "two");
    ASSERT_TRUE(first.save());
    remove(second, "locale");
    ASSERT_TRUE(second.save());
    EXPECT_EQ(cookies_in(m_file), (std::vector<std::string>{"session=two"}));

    // A cookie this instance held, set anew by another since, is not taken
    // away by this one dropping it.
    set(first, "locale", "en");
    ASSERT_TRUE(first.save());
    platform::CookieJar third(m_file);
    set(third, "locale", "de");
    ASSERT_TRUE(third.save());
    remove(first, "locale");
    ASSERT_TRUE(first.save());
    EXPECT_EQ(cookies_in(m_file), (std::vector<std::string>{"locale=de", "session=two"}));

    struct stat info {};
    ASSERT_EQ(::stat(m_file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // A new instance starts with every cookie.
    platform::CookieJar fourth(m_file);
    ASSERT_TRUE(fourth.save());
    EXPECT_EQ(cookies_in(m_file), (std::vector<std::string>{"locale=de", "session=two"}));
}

TEST_F(CookieJarTest, SavesAtTheSameTimeLoseNothing) {
    // Without the lock, a save between another's read and its rename is lost.
    constexpr int per_instance = 40;
    platform::CookieJar first(m_file);
    platform::CookieJar second(m_file);
    auto fill = [](platform::CookieJar& jar, const std::string& prefix) {
        for (int i = 0; i < per_instance; ++i) {
            set(jar, prefix + std::to_string(i), "x");
            ASSERT_TRUE(jar.save());
        }
    };
    std::thread one([&] { fill(first, "a"); });
    std::thread two([&] { fill(second, "b"); });
    one.join();
    two.join();
    EXPECT_EQ(cookies_in(m_file).size(), 2u * per_instance);
}

} // namespace
} // namespace tallyra
