// Reading a picked file: off the main thread, regular files only, any name.

#include "context/app_context.hpp"
#include "platform/facilities/base64.hpp"
#include "platform/facilities/dialog_facility.hpp"
#include "platform/facilities/file_reader.hpp"
#include "platform/facilities/fs_facility.hpp"
#include "platform/headless/headless_backend.hpp"
#include "src/lib.hpp"

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace tallyra {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using platform::Result;

struct FsApp {
    std::unique_ptr<platform::App> app;
    platform::headless::HeadlessBackend* backend = nullptr;

    Result<json> invoke(const std::string& cmd, json args = json::object()) {
        return backend->invoke(*app, "main", {{"cmd", cmd}, {"args", std::move(args)}});
    }
    // The user picks `path` in the dialog; answers what the page is handed.
    std::string pick(const std::string& path) {
        backend->next_dialog_path = path;
        auto shown = invoke("plugin:dialog|open");
        EXPECT_TRUE(shown.has_value() && shown->is_string());
        return shown && shown->is_string() ? shown->get<std::string>() : "";
    }
    Result<json> read(const std::string& shown_path) {
        return invoke("plugin:fs|read_file", {{"path", shown_path}});
    }
};

FsApp make_fs_app(platform::FsFacility::OpenFile open_file = {}) {
    auto context = context::build_app_context();
    EXPECT_TRUE(context.has_value());
    platform::AppBuilder builder;
    builder.register_facility(std::make_unique<platform::DialogFacility>())
        .register_facility(std::make_unique<platform::FsFacility>(std::move(open_file)))
        .invoke_handler(dispatch_command);
    auto built = builder.build(std::move(context).value());
    EXPECT_TRUE(built.has_value());
    FsApp test{std::move(built).value(), nullptr};
    test.backend = &platform::headless::backend_of(*test.app);
    return test;
}

class FsFacilityTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/tallyra-fs-XXXXXX";
        m_folder = ::mkdtemp(pattern);
    }
    void TearDown() override { fs::remove_all(m_folder); }

    std::string write(const std::string& name, const std::string& bytes) {
        auto path = (m_folder / name).string();
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }

    fs::path m_folder;
};

TEST_F(FsFacilityTest, OnlyRegularFilesAreRead) {
    auto test = make_fs_app();
    // A FIFO without a writer would block its reader forever, a device may
    // never end; both are refused before a byte is read.
    auto fifo = (m_folder / "fifo.pdf").string();
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    auto socket_path = (m_folder / "socket.pdf").string();
    int listener = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socket_path.c_str());
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);

    struct Row {
        std::string path;
        std::string error;
    };
    const Row rows[] = {
        {fifo, "failed to read file at path: " + fifo + ": not a regular file"},
        {"/dev/zero", "failed to read file at path: /dev/zero: not a regular file"},
        {m_folder.string(),
         "failed to read file at path: " + m_folder.string() + ": not a regular file"},
        {socket_path,
         "failed to open file at path: " + socket_path + ": No such device or address"},
        {(m_folder / "gone.pdf").string(),
         "failed to open file at path: " + (m_folder / "gone.pdf").string() +
             ": No such file or directory"},
    };
    for (const auto& row : rows) {
        auto read = test.read(test.pick(row.path));
        ASSERT_FALSE(read.has_value()) << row.path;
        EXPECT_EQ(read.error().message, row.error);
    }
    ::close(listener);
}

TEST_F(FsFacilityTest, AFileIsReadWholeAcrossManyPieces) {
    auto test = make_fs_app();
    std::string bytes(3 * 64 * 1024 * 3 + 2, '\0');
    std::mt19937 random(7);
    for (auto& byte : bytes) {
        byte = static_cast<char>(random());
    }
    auto read = test.read(test.pick(write("kvitto.pdf", bytes)));
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(platform::base64::decode(read->get<std::string>()).value(), bytes);
    EXPECT_EQ(*test.read(test.pick(write("tom.pdf", ""))), "");
}

TEST_F(FsFacilityTest, ANameThatIsNotUtf8IsHandedOutReadablyAndReadExactly) {
    auto test = make_fs_app();
    auto path = write("kvitto-\xe5r-\xff.pdf", "latin-1");
    // A file whose name is the shown text itself must not be read in its place.
    write("kvitto-\xef\xbf\xbdr-\xef\xbf\xbd.pdf", "other");
    auto shown = test.pick(path);
    EXPECT_EQ(shown, (m_folder / "kvitto-\xef\xbf\xbdr-\xef\xbf\xbd.pdf").string());
    auto read = test.read(shown);
    ASSERT_TRUE(read.has_value()) << read.error().message;
    EXPECT_EQ(*read, platform::base64::encode("latin-1"));
}

TEST_F(FsFacilityTest, NamesThatLookAlikeToThePageAreNotReadForEachOther) {
    auto test = make_fs_app();
    auto first = write("kvitto-\xe5.pdf", "first");
    auto second = write("kvitto-\xf6.pdf", "second");
    auto shown = test.pick(first);
    // The same file picked again is no other file.
    EXPECT_EQ(test.pick(first), shown);
    EXPECT_EQ(*test.read(shown), platform::base64::encode("first"));
    EXPECT_EQ(test.pick(second), shown);
    auto read = test.read(shown);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "forbidden path: " + shown +
                                        ", more than one picked file has this name once it "
                                        "is made valid UTF-8");
}

TEST_F(FsFacilityTest, OnlyTheFileThatWasPickedIsRead) {
    auto test = make_fs_app();
    auto secret = write("secret.txt", "secret");
    struct Row {
        std::string name;
        std::function<void(const std::string& path)> change;
    };
    const Row rows[] = {
        {"a link in its place",
         [&](const std::string& path) {
             fs::remove(path);
             fs::create_symlink(secret, path);
         }},
        {"another file in its place",
         [&](const std::string& path) { fs::rename(write("other.pdf", "other"), path); }},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto path = write("kvitto.pdf", "receipt");
        auto shown = test.pick(path);
        row.change(path);
        auto read = test.read(shown);
        ASSERT_FALSE(read.has_value());
        EXPECT_EQ(read.error().message, "failed to open file at path: " + path +
                                            ": the file was replaced after it was picked");
        fs::remove(path);
    }
    // A link that the user picked stands for the file it led to then.
    auto link = (m_folder / "link.pdf").string();
    fs::create_symlink(write("target.pdf", "target"), link);
    auto shown = test.pick(link);
    fs::rename(write("later.pdf", "later"), m_folder / "target.pdf");
    auto read = test.read(shown);
    ASSERT_FALSE(read.has_value());
    EXPECT_EQ(read.error().message, "failed to open file at path: " + link +
                                        ": the file was replaced after it was picked");
    auto again = test.read(test.pick(link));
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(*again, platform::base64::encode("later"));
}

TEST_F(FsFacilityTest, AFileThatChangesWhileItIsReadIsRefused) {
    auto test = make_fs_app();
    auto path = write("kvitto.pdf", std::string(32 << 20, 'a'));
    auto shown = test.pick(path);
    // At the reader's first read, the file is written anew and shorter, as
    // a program that saves in place does.
    int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(::inotify_add_watch(watch, path.c_str(), IN_ACCESS), 0);
    std::thread writer([&] {
        pollfd ready{watch, POLLIN, 0};
        char events[4096];
        if (::poll(&ready, 1, 10000) == 1 && ::read(watch, events, sizeof events) > 0) {
            std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(1 << 20, 'b');
        }
    });
    auto read = test.read(shown);
    writer.join();
    ::close(watch);
    ASSERT_FALSE(read.has_value()) << "read " << read->get<std::string>().size() << " characters";
    EXPECT_EQ(read.error().message,
              "failed to read file at path: " + path + ": the file changed while it was read");
}

TEST_F(FsFacilityTest, TheWindowAnswersWhileAFileIsRead) {
    // A disk that does not answer (a hung network mount) until released.
    std::mutex mutex;
    std::condition_variable changed;
    bool opening = false;
    bool released = false;
    auto test = make_fs_app([&](const std::string& path) {
        std::unique_lock lock(mutex);
        opening = true;
        changed.notify_all();
        changed.wait(lock, [&] { return released; });
        return platform::open_for_reading(path);
    });
    auto shown = test.pick(write("kvitto.pdf", "slow"));

    std::optional<Result<json>> read;
    test.app->handle_page_message(
        "main", true, json{{"cmd", "plugin:fs|read_file"}, {"args", {{"path", shown}}}}.dump(),
        [&](Result<json> answer) { read = std::move(answer); });
    {
        std::unique_lock lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(10), [&] { return opening; }));
    }
    EXPECT_EQ(*test.invoke("get_app_version"), build_settings::version);
    EXPECT_FALSE(read.has_value());

    {
        std::lock_guard lock(mutex);
        released = true;
    }
    changed.notify_all();
    for (int spin = 0; !read && spin < 2000; ++spin) {
        test.backend->drain(*test.app);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    ASSERT_TRUE(read && read->has_value());
    EXPECT_EQ(**read, platform::base64::encode("slow"));
}

TEST(Base64Encoder, PiecesOfAnySizeGiveTheTextOfTheWhole) {
    const std::string bytes = "\x00\xff\x10receipt";
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        const std::string_view whole(bytes.data(), size);
        for (std::size_t first = 0; first <= size; ++first) {
            for (std::size_t second = first; second <= size; ++second) {
                platform::base64::Encoder encoder;
                encoder.add(whole.substr(0, first));
                encoder.add(whole.substr(first, second - first));
                encoder.add(whole.substr(second));
                EXPECT_EQ(encoder.finish(), platform::base64::encode(whole))
                    << size << " split at " << first << ", " << second;
            }
        }
    }
}

} // namespace
} // namespace tallyra
