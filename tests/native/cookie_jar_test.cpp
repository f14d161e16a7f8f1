// Two instances of the program share one cookie file; neither loses the
// other's cookies. Each jar here has its own curl share, as a process would.

#include "platform/facilities/cookie_jar.hpp"

#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>
#include <thread>
#include <unistd.h>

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

// name=value of every cookie the jar holds.
std::vector<std::string> names_in(platform::CookieJar& jar) {
    platform::curl::EasyPtr handle(curl_easy_init());
    curl_easy_setopt(handle.get(), CURLOPT_SHARE, jar.share());
    curl_slist* list = nullptr;
    curl_easy_getinfo(handle.get(), CURLINFO_COOKIELIST, &list);
    std::vector<std::string> cookies;
    for (auto* line = list; line; line = line->next) {
        const std::string text = line->data;
        const auto value = text.rfind('\t');
        const auto name = text.rfind('\t', value - 1);
        cookies.push_back(text.substr(name + 1, value - name - 1) + "=" + text.substr(value + 1));
    }
    curl_slist_free_all(list);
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

TEST_F(CookieJarTest, AFifoInPlaceOfTheFileHoldsUpNeitherTheStartNorASave) {
    fs::create_directories(m_file.parent_path());
    ASSERT_EQ(::mkfifo(m_file.c_str(), 0600), 0);
    // Opening a FIFO to read waits for a writer: a jar that does so is let
    // go on here, and fails.
    auto within_seconds = [&](auto action) {
        auto done = std::async(std::launch::async, action);
        if (done.wait_for(std::chrono::seconds(5)) == std::future_status::ready) {
            return true;
        }
        while (done.wait_for(std::chrono::milliseconds(50)) != std::future_status::ready) {
            int writer = ::open(m_file.c_str(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0) {
                ::close(writer);
            }
        }
        return false;
    };
    std::unique_ptr<platform::CookieJar> jar;
    ::testing::internal::CaptureStderr();
    EXPECT_TRUE(within_seconds([&] { jar = std::make_unique<platform::CookieJar>(m_file); }));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(),
              "The cookie file " + m_file.string() +
                  " is not a regular file: no cookies were loaded from it\n");
    set(*jar, "session", "one");
    EXPECT_TRUE(within_seconds([&] { EXPECT_TRUE(jar->save()); }));
    // The save puts a cookie file in the FIFO's place.
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(m_file)));
    EXPECT_EQ(cookies_in(m_file), (std::vector<std::string>{"session=one"}));
}

TEST_F(CookieJarTest, ADamagedJarIsDroppedWithOneLineThatShowsNoValue) {
    struct Row {
        std::string name;
        std::function<void()> damage;
        std::string message;
        std::vector<std::string> loaded;
    };
    const std::string kept = "tallyra.se\tFALSE\t/\tTRUE\t0\tkept\tv4lue-kept\n";
    const std::string expired = "tallyra.se\tFALSE\t/\tTRUE\t1\told\tv4lue-old\n";
    const std::vector<Row> rows = {
        {"junk among the cookies",
         [&] {
             std::ofstream(m_file, std::ios::binary)
                 << "# Netscape HTTP Cookie File\n\n"
                 << kept << expired << std::string("\x00\x01\x7f\tsecr3t\tx\n", 13)
                 << "\xff\xfe\xfd secr3t\n";
         },
         "Dropped 2 lines of the cookie file " + m_file.string() + " that are not cookies\n",
         {"kept=v4lue-kept"}},
        {"a folder in its place",
         [&] { fs::create_directories(m_file); },
         "The cookie file " + m_file.string() +
             " is not a regular file: no cookies were loaded from it\n",
         {}},
        {"a link in its place",
         [&] {
             std::ofstream(m_folder / "elsewhere", std::ios::binary) << kept;
             fs::create_symlink(m_folder / "elsewhere", m_file);
         },
         "The cookie file " + m_file.string() +
             " is not a regular file: no cookies were loaded from it\n",
         {}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        fs::remove_all(m_file.parent_path());
        fs::remove(m_folder / "elsewhere");
        fs::create_directories(m_file.parent_path());
        row.damage();
        ::testing::internal::CaptureStderr();
        platform::CookieJar jar(m_file);
        const auto said = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(said, row.message);
        EXPECT_EQ(said.find("secr3t"), std::string::npos);
        EXPECT_EQ(said.find("v4lue"), std::string::npos);
        EXPECT_EQ(names_in(jar), row.loaded);
    }
}

} // namespace
} // namespace tallyra
