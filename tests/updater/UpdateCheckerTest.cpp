/*
 * Drives the update checker end to end against LoopbackServer on 127.0.0.1. Each test routes
 * canned manifest and installer replies, builds a checker through make(), starts a check or
 * download, and waits for the listener calls that Recorder collects. The fixture points downloads
 * at a temporary folder and replaces the installer opener with one that records each file and can
 * fail or run a script. A test can change the Options through configure before make() applies
 * them. check() and download() wait for the listener event and then for the worker thread to stop,
 * so every assertion after them sees a finished operation.
 */
#include "CorvaneUpdateChecker.h"
#include "LoopbackServer.h"
#include "UpdateRules.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <csignal>
#include <fcntl.h>
#include <future>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>

// Passed to posix_spawnp so spawned programs inherit this process's environment, PATH included.
extern char** environ;

using namespace corvane::updater;
using namespace std::chrono_literals;

namespace
{

// Decodes the bytes as UTF-8, so expected messages with accented characters compare equal to the
// checker's.
juce::String utf8(const char* text)
{
    return juce::String::fromUTF8(text);
}

// Runs everything the message thread has queued so far, then returns.
void flushMessages()
{
    // The message thread runs posted calls in order, so when this one runs, everything posted
    // earlier has run. The promise sits in a shared_ptr so it outlives this function if the 10 s
    // wait fails first.
    auto done = std::make_shared<std::promise<void>>();
    auto ready = done->get_future();
    juce::MessageManager::callAsync([done] { done->set_value(); });
    ASSERT_EQ(ready.wait_for(10s), std::future_status::ready);
}

// Records every listener call, in order, from whichever thread makes it.
struct Recorder : CorvaneUpdateChecker::Listener
{
    void updateCheckStarted() override { add("started"); }
    // Notifies changed so waitFor wakes; progress calls notify nobody, because nothing waits for
    // them.
    void updateCheckFinished(const UpdateInfo& i) override
    {
        std::lock_guard<std::mutex> g(mutex);
        info = i;
        events.push_back("checked");
        changed.notify_all();
    }
    void updateDownloadProgress(float fraction) override
    {
        std::lock_guard<std::mutex> g(mutex);
        fractions.push_back(fraction);
        events.push_back("progress");
    }
    void updateDownloadFinished(bool ok, const juce::String& text) override
    {
        std::lock_guard<std::mutex> g(mutex);
        success = ok;
        message = text;
        events.push_back("downloaded");
        changed.notify_all();
    }

    void add(const std::string& e)
    {
        std::lock_guard<std::mutex> g(mutex);
        events.push_back(e);
    }
    // Waits up to 20 s for the event to appear at least count times. The count lets a later check
    // wait for its own "checked" rather than an earlier one.
    bool waitFor(const std::string& event, int count = 1)
    {
        std::unique_lock<std::mutex> g(mutex);
        return changed.wait_for(g, 20s, [&] { return std::count(events.begin(), events.end(), event) >= count; });
    }
    std::vector<std::string> log()
    {
        std::lock_guard<std::mutex> g(mutex);
        return events;
    }

    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::string> events;
    std::vector<float> fractions;
    UpdateInfo info;
    bool success = false;
    juce::String message;
};

// manifest(R"("size":10)") gives {"version":"2.0.0","size":10}.
std::string manifest(const std::string& extra = {})
{
    return R"({"version":"2.0.0")" + (extra.empty() ? std::string() : "," + extra) + "}";
}

// A fixed byte pattern, zero bytes included, so a written file can be compared byte for byte and
// its SHA-256 digest computed in advance.
std::string payload(size_t bytes)
{
    std::string s(bytes, '\0');
    for (size_t i = 0; i < bytes; ++i)
        s[i] = static_cast<char>((i * 131 + 7) & 0xff);
    return s;
}

class UpdateCheckerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Only a fresh path under the temp directory; nothing is created here. The Updates folder
        // sits inside that path, so deleting its parent in TearDown removes everything a test
        // made.
        folder = juce::File::createTempFile("corvane-updater-test").getChildFile("Updates");
    }

    void TearDown() override
    {
        // The checker goes first, so its worker has stopped before the folder it writes to is
        // deleted.
        checker.reset();
        folder.getParentDirectory().deleteRecursively();
    }

    // Replaces any earlier checker. The opener may be called from the checker's thread, hence
    // openedMutex. It returns openWith's answer when openWith is set, else openerSucceeds.
    // allowLoopback lets plain http to this server through; tests of the refusal pass false.
    CorvaneUpdateChecker& make(const juce::String& base, bool allowLoopback = true)
    {
        CorvaneUpdateChecker::Options o;
        o.baseAddress = base;
        o.downloadFolder = folder;
        o.allowPlainHttpOnLoopback = allowLoopback;
        o.openInstaller = [this](const juce::File& f) {
            std::lock_guard<std::mutex> g(openedMutex);
            opened.push_back(f);
            return openWith ? openWith(f) : openerSucceeds;
        };
        // Runs after the defaults above, so it can override any of them.
        if (configure)
            configure(o);
        checker = std::make_unique<CorvaneUpdateChecker>(o);
        checker->addUpdateListener(&recorder);
        return *checker;
    }

    CorvaneUpdateChecker& make() { return make(juce::String(server.base())); }

    void waitIdle()
    {
        // Gives the worker up to 2000 × 5 ms, 10 s in all, to stop.
        for (int i = 0; i < 2000 && checker->isThreadRunning(); ++i)
            std::this_thread::sleep_for(5ms);
        ASSERT_FALSE(checker->isThreadRunning());
    }

    UpdateInfo check()
    {
        // Counts earlier "checked" events so that repeated checks on one checker each wait for
        // their own result.
        const auto before = std::count(recorder.events.begin(), recorder.events.end(), "checked");
        EXPECT_TRUE(checker->checkForUpdatesAsync(true));
        EXPECT_TRUE(recorder.waitFor("checked", static_cast<int>(before) + 1));
        waitIdle();
        std::lock_guard<std::mutex> g(recorder.mutex);
        // The info recorded by the listener's latest "checked" call.
        return recorder.info;
    }

    void download()
    {
        const auto before = std::count(recorder.events.begin(), recorder.events.end(), "downloaded");
        ASSERT_TRUE(checker->downloadAndInstallAsync());
        ASSERT_TRUE(recorder.waitFor("downloaded", static_cast<int>(before) + 1));
        waitIdle();
        // Runs whatever the message thread still has queued, so calls posted before the worker
        // stopped have been made before the test asserts.
        flushMessages();
    }

    juce::Array<juce::File> filesInFolder() const
    {
        // Hidden files too: the download's temporary file is one.
        return folder.findChildFiles(juce::File::findFilesAndDirectories, false, "*");
    }

    // Declared before checker, so the server outlives any checker still talking to it.
    LoopbackServer server;
    juce::File folder;
    Recorder recorder;
    std::unique_ptr<CorvaneUpdateChecker> checker;
    std::mutex openedMutex;
    std::vector<juce::File> opened;
    bool openerSucceeds = true;
    std::function<bool(const juce::File&)> openWith;           // replaces openerSucceeds when set
    std::function<void(CorvaneUpdateChecker::Options&)> configure; // applied by make()
};

TEST_F(UpdateCheckerTest, CheckFindsUpdateAndSendsItsHeaders)
{
    // No linux_url is given, so the download address must come from the base address and the
    // installer name.
    server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg","size":10)") });
    make();
    const auto info = check();
    EXPECT_EQ(info.errorMessage, "");
    EXPECT_EQ(info.currentVersion, "1.0.0");
    EXPECT_EQ(info.latestVersion, "2.0.0");
    EXPECT_TRUE(info.updateAvailable);
    // The base address joined with "/" and the installer name.
    EXPECT_EQ(info.downloadUrl, juce::String(server.base()) + "/Setup.pkg");
    EXPECT_EQ(info.fileSize, 10);
    // Exactly two listener calls, with started before checked.
    EXPECT_EQ(recorder.log(), (std::vector<std::string> { "started", "checked" }));

    const auto head = server.lastRequestHead();
    EXPECT_NE(head.find("GET /corvane-version.json HTTP/1.1\r\n"), std::string::npos);
    EXPECT_NE(head.find("User-Agent: CorvaneReverb-Plugin\r\n"), std::string::npos);
    EXPECT_NE(head.find("Accept: application/json\r\n"), std::string::npos);
}

// Failures of the check itself, each reported in the record with no update offered.
TEST_F(UpdateCheckerTest, CheckFailuresReachTheListener)
{
    struct Row
    {
        const char* name;
        LoopbackServer::Reply reply;
        juce::String error;
    };
    // Each row is a server reply and the error the check must report for it. The endless body is a
    // manifest of about 200 kB, and the cut-short reply announces the whole manifest but sends 8
    // bytes.
    const Row rows[] = {
        { "404", { 404, "gone" }, utf8(u8"Erro ao verificar atualizações (HTTP 404).") },
        { "500 with a manifest", { 500, manifest() }, utf8(u8"Erro ao verificar atualizações (HTTP 500).") },
        { "array with 200", { 200, "[\"2.0.0\"]" }, utf8(u8"Resposta de atualização inválida.") },
        { "html with 200", { 200, "<!DOCTYPE html><html>oops</html>" }, utf8(u8"Resposta de atualização inválida.") },
        { "not UTF-8", { 200, "{\"version\":\"2.0\xff\"}" }, utf8(u8"Resposta de atualização inválida.") },
        { "endless body", { 200, "{\"version\":\"2.0\",\"x\":\"" + std::string(200000, 'x') + "\"}" }, utf8(u8"Resposta de atualização inválida.") },
        { "cut short", [] { LoopbackServer::Reply r { 200, manifest() }; r.bodyBytesToSend = 8; return r; }(), utf8(u8"Resposta de atualização inválida.") },
        // No version to compare is a bad answer, never "up to date".
        { "empty object", { 200, "{}" }, utf8(u8"Resposta de atualização inválida.") },
        { "empty version", { 200, R"({"version":""})" }, utf8(u8"Resposta de atualização inválida.") },
        { "version without a digit", { 200, R"({"version":"latest"})" }, utf8(u8"Resposta de atualização inválida.") },
        { "no version key", { 200, R"({"title":"Corvane"})" }, utf8(u8"Resposta de atualização inválida.") },
    };
    // One checker serves every row; only the route changes between rows.
    make();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        server.route("/corvane-version.json", row.reply);
        const auto info = check();
        EXPECT_EQ(info.errorMessage, row.error);
        EXPECT_FALSE(info.updateAvailable);
        // The checker's own stored info agrees with what the listener received.
        EXPECT_FALSE(checker->getLastInfo().updateAvailable);
    }
}

TEST_F(UpdateCheckerTest, RefusedConnection)
{
    // Nothing listens on this port, so the connection is refused.
    make("http://127.0.0.1:" + juce::String(LoopbackServer::closedPort()));
    const auto info = check();
    EXPECT_EQ(info.errorMessage, utf8(u8"Não foi possível conectar ao servidor de atualizações."));
    EXPECT_FALSE(info.updateAvailable);
}

// Without the test switch plain http is never used, not even on the loopback address.
TEST_F(UpdateCheckerTest, PlainHttpIsRefusedWithoutTheTestSwitch)
{
    server.route("/corvane-version.json", { 200, manifest() });
    // With false, the plain-http exception for the loopback address is off.
    make(juce::String(server.base()), false);
    const auto info = check();
    EXPECT_EQ(info.errorMessage, utf8(u8"Não foi possível conectar ao servidor de atualizações."));
    // No request reached the server, so the refusal happens before connecting.
    EXPECT_EQ(server.requestCount(), 0);
}

TEST_F(UpdateCheckerTest, RedirectsAreFollowedOnlyToAllowedAddresses)
{
    const auto port = std::to_string(server.port());
    server.route("/real.json", { 200, manifest() });
    make();

    // A relative Location resolves against the same server, which is allowed.
    server.route("/corvane-version.json", { 302, "", { "Location: /real.json" } });
    EXPECT_EQ(check().latestVersion, "2.0.0");
    EXPECT_EQ(server.requestsFor("/real.json"), 1);

    // Leaving the allowed scheme and host is refused, and the target is never asked.
    for (const auto& location : std::vector<std::string> { "http://localhost:" + port + "/real.json", "file:///etc/passwd", "ftp://127.0.0.1:" + port + "/real.json" })
    {
        SCOPED_TRACE(location);
        server.route("/corvane-version.json", { 301, "", { "Location: " + location } });
        const auto info = check();
        // A refused redirect is reported with the redirect's own status.
        EXPECT_EQ(info.errorMessage, utf8(u8"Erro ao verificar atualizações (HTTP 301)."));
        EXPECT_EQ(server.requestsFor("/real.json"), 1);
    }
}

TEST_F(UpdateCheckerTest, DownloadWithProgressVerifiesAndOpens)
{
    const auto body = payload(300000);
    const auto digest = juce::SHA256(body.data(), body.size()).toHexString();
    // The manifest carries the exact size and the digest of the payload, so progress can be
    // reported and the file checked.
    server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg","size":300000,"sha256":")" + digest.toStdString() + "\"") });
    server.route("/Setup.pkg", { 200, body });
    make();
    ASSERT_TRUE(check().updateAvailable);
    download();

    EXPECT_TRUE(recorder.success);
    EXPECT_EQ(recorder.message, "");
    const auto log = recorder.log();
    // At least started, checked, one progress and downloaded.
    ASSERT_GE(log.size(), 4u);
    EXPECT_EQ(log.back(), "downloaded");
    EXPECT_EQ(std::count(log.begin(), log.end(), "progress"), static_cast<long>(recorder.fractions.size()));
    // Fractions never go down, start above 0 and end at exactly 1.
    EXPECT_TRUE(std::is_sorted(recorder.fractions.begin(), recorder.fractions.end()));
    EXPECT_GT(recorder.fractions.front(), 0.0f);
    EXPECT_FLOAT_EQ(recorder.fractions.back(), 1.0f);

    const auto installer = folder.getChildFile("Setup.pkg");
    juce::MemoryBlock written;
    ASSERT_TRUE(installer.loadFileAsData(written));
    EXPECT_EQ(std::string(static_cast<const char*>(written.getData()), written.getSize()), body);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened.front(), installer);
    // The installer is the only entry left in the folder.
    EXPECT_EQ(filesInFolder().size(), 1); // no temporary file left behind

    struct stat info {};
    ASSERT_EQ(::stat(folder.getFullPathName().toRawUTF8(), &info), 0);
    // The download folder is created with owner-only permissions.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
}

TEST_F(UpdateCheckerTest, WithoutSizeOnlyTheFinishingCall)
{
    // The server still sends a Content-Length, yet without a size in the manifest no progress
    // calls are made.
    server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg")") });
    server.route("/Setup.pkg", { 200, payload(100000) });
    make();
    check();
    download();
    EXPECT_TRUE(recorder.success);
    EXPECT_EQ(recorder.log(), (std::vector<std::string> { "started", "checked", "downloaded" }));
    EXPECT_EQ(opened.size(), 1u);
}

// Without a Linux package the new version is still reported, but nothing is offered for
// download: neither another platform's installer nor a guessed default name.
TEST_F(UpdateCheckerTest, NewVersionWithoutALinuxPackageOffersNoDownload)
{
    // The first row names no installer at all; the second names only another platform's address
    // and installer.
    const std::string rows[] = { "", R"("mac_url":")" + server.base() + R"(/Setup.pkg","mac_installer":"Setup.pkg")" };
    server.route("/Setup.pkg", { 200, payload(1000) });
    for (const auto& extra : rows)
    {
        SCOPED_TRACE(extra);
        server.route("/corvane-version.json", { 200, manifest(extra) });
        make();
        const auto info = check();
        EXPECT_TRUE(info.updateAvailable);
        EXPECT_EQ(info.latestVersion, "2.0.0");
        EXPECT_EQ(info.errorMessage, "");
        EXPECT_EQ(info.downloadUrl, "");
        EXPECT_FALSE(checker->downloadAndInstallAsync());
    }
    flushMessages();
    // Two manifests fetched and no installer.
    EXPECT_EQ(server.requestCount(), 2); // the two manifests and nothing else
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "downloaded"), 0);
}

// A check ends by its deadline whatever the server does (cut short here from the program's
// 30 s, so the test stays short).
TEST_F(UpdateCheckerTest, CheckEndsByItsDeadline)
{
    auto dripped = LoopbackServer::Reply { 200, manifest(R"("pad":")" + std::string(8000, 'x') + "\"") };
    // The manifest is about 8020 bytes; at 10 bytes per 50 ms that is about 40 s, far past the
    // deadline.
    dripped.dripBytes = 10; // 200 bytes/s: 40 s for the whole manifest
    dripped.dripIntervalMs = 50;
    auto silent = LoopbackServer::Reply { 200, manifest() };
    silent.stallBeforeReply = true;
    const std::pair<const char*, LoopbackServer::Reply> rows[] = { { "dripped body", dripped }, { "no answer", silent } };

    // The deadline is cut to 500 ms for this test.
    configure = [](CorvaneUpdateChecker::Options& o) { o.checkDeadlineMs = 500; };
    make();
    for (const auto& [name, reply] : rows)
    {
        SCOPED_TRACE(name);
        server.route("/corvane-version.json", reply);
        const auto start = std::chrono::steady_clock::now();
        const auto info = check();
        // 5 s leaves a wide margin over 500 ms but stays far below the drip's 40 s.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(info.errorMessage, utf8(u8"Não foi possível conectar ao servidor de atualizações."));
        EXPECT_FALSE(info.updateAvailable);
    }
}

// A download's deadline grows with its expected size, from the manifest or else from the
// server's Content-Length. The dripped installer takes two seconds however fast the machine
// runs: the rate that is waited for decides whether it fits, each side by a wide margin.
TEST_F(UpdateCheckerTest, DownloadDeadlineScalesWithTheExpectedSize)
{
    struct Row
    {
        const char* name;
        bool sizeInManifest;
        int slowestBytesPerSecond;
        bool completes;
    };
    const Row rows[] = {
        { "size, slow rate allowed", true, 2000, true },           // 0.6 s + 25 s
        { "size, only a fast rate", true, 1000000, false },        // 0.6 s + 0.05 s
        { "Content-Length, slow rate allowed", false, 2000, true },
        { "Content-Length, only a fast rate", false, 1000000, false },
    };
    // 50000 bytes at 2500 per 100 ms is 20 pieces, about 2 s.
    auto dripped = LoopbackServer::Reply { 200, payload(50000) };
    dripped.dripBytes = 2500;
    dripped.dripIntervalMs = 100;
    server.route("/Setup.deb", dripped);
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        configure = [&row](CorvaneUpdateChecker::Options& o) {
            o.downloadDeadlineMs = 600;
            o.slowestDownloadBytesPerSecond = row.slowestBytesPerSecond;
        };
        server.route("/corvane-version.json", { 200, manifest(std::string(R"("linux_installer":"Setup.deb")") + (row.sizeInManifest ? R"(,"size":50000)" : "")) });
        make();
        // Cleared each row so the count below is this row's alone.
        opened.clear();
        check();
        download();
        EXPECT_EQ(recorder.success, row.completes);
        EXPECT_EQ(recorder.message, row.completes ? juce::String() : utf8(u8"Download cancelado ou incompleto."));
        EXPECT_EQ(opened.size(), row.completes ? 1u : 0u);
        EXPECT_EQ(filesInFolder().size(), row.completes ? 1 : 0);
        // Removes the kept installer so the next row's file count starts at 0.
        folder.getChildFile("Setup.deb").deleteFile();
    }
}

// Whatever is not the whole, announced installer fails, leaves no file and opens nothing.
TEST_F(UpdateCheckerTest, IncompleteDownloadsFailAndLeaveNothing)
{
    struct Row
    {
        const char* name;
        std::string manifestExtra;
        LoopbackServer::Reply reply;
    };
    const auto body = payload(200000);
    // Sends 70000 of the 200000 bytes; with contentLength true the header still promises all
    // 200000.
    const auto cut = [&](bool contentLength) {
        LoopbackServer::Reply r { 200, body };
        r.sendContentLength = contentLength;
        r.bodyBytesToSend = 70000;
        return r;
    };
    // In "Content-Length below size" the row sends its own length header of 70000 with the whole
    // body. The 64-character digest is well formed but does not match the body.
    const Row rows[] = {
        { "cut below Content-Length", "", cut(true) },
        { "cut, no length anywhere", "", cut(false) },
        { "whole, but no length anywhere", "", [&] { LoopbackServer::Reply r { 200, body }; r.sendContentLength = false; return r; }() },
        { "Content-Length below size", R"("size":200000)", [&] { LoopbackServer::Reply r { 200, body, { "Content-Length: 70000" } }; r.sendContentLength = false; return r; }() },
        { "cut below size", R"("size":200000)", cut(false) },
        { "size smaller than body", R"("size":100000)", { 200, body } },
        { "digest mismatch", R"("sha256":")" + std::string(64, 'a') + "\"", { 200, body } },
        { "malformed digest", R"("sha256":"not-a-digest")", { 200, body } },
    };
    make();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        // Cleared so that log().back() below refers to this row.
        recorder.events.clear();
        recorder.fractions.clear();
        server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg")" + (row.manifestExtra.empty() ? "" : "," + row.manifestExtra)) });
        server.route("/Setup.pkg", row.reply);
        check();
        download();
        EXPECT_FALSE(recorder.success);
        EXPECT_EQ(recorder.message, utf8(u8"Download cancelado ou incompleto."));
        EXPECT_EQ(recorder.log().back(), "downloaded");
        // Not even the partly written temporary file is left behind.
        EXPECT_EQ(filesInFolder().size(), 0);
        EXPECT_TRUE(opened.empty());
    }
}

// An installer cut to half, sent with a Content-Length that matches the cut. A size the
// manifest gives is what the download is held to: read from digits it fails the download,
// and a size that is no usable length fails the check, so nothing is offered.
TEST_F(UpdateCheckerTest, AGivenSizeIsNeverReplacedByTheServersLength)
{
    struct Row
    {
        const char* size;
        bool checkPasses;
    };
    // Only the quoted digits pass. Fractional, negative, zero and oversized values fail the check;
    // 4294967297 is just over 2^32.
    const Row rows[] = {
        { R"("300000")", true },
        { "300000.5", false },
        { "-300000", false },
        { "4294967297", false },
        { "0", false },
        { "300000000000000000", false },
    };
    // 150000 bytes, with a Content-Length that matches them, against the 300000 the manifest
    // gives.
    server.route("/Setup.pkg", { 200, payload(150000) });
    make();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.size);
        server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg","size":)" + std::string(row.size)) });
        const auto info = check();
        if (row.checkPasses)
        {
            EXPECT_EQ(info.errorMessage, "");
            EXPECT_EQ(info.fileSize, 300000);
            download();
            EXPECT_FALSE(recorder.success);
            EXPECT_EQ(recorder.message, utf8(u8"Download cancelado ou incompleto."));
        }
        else
        {
            EXPECT_EQ(info.errorMessage, utf8(u8"Resposta de atualização inválida."));
            EXPECT_FALSE(checker->downloadAndInstallAsync());
        }
        EXPECT_EQ(filesInFolder().size(), 0);
    }
    EXPECT_TRUE(opened.empty());
    // Only the row whose check passes reaches the download.
    EXPECT_EQ(server.requestsFor("/Setup.pkg"), 1);
}

TEST_F(UpdateCheckerTest, SizeSmallerThanBodyReportsFractionsAboveOne)
{
    server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg","size":100000)") });
    server.route("/Setup.pkg", { 200, payload(200000) });
    make();
    check();
    download();
    ASSERT_FALSE(recorder.fractions.empty());
    // Progress is not capped at 1 when more arrives than the manifest gave.
    EXPECT_GT(recorder.fractions.back(), 1.0f);
    EXPECT_FALSE(recorder.success);
}

TEST_F(UpdateCheckerTest, DownloadFailuresNameTheStatus)
{
    make();
    // An installer address whose port has no listener.
    const auto refused = "http://127.0.0.1:" + std::to_string(LoopbackServer::closedPort()) + "/Setup.pkg";
    struct Row
    {
        const char* name;
        std::string address;
        juce::String message;
    };
    // Failures with no HTTP status are reported as status 0, including a plain-http address that
    // is not loopback.
    const Row rows[] = {
        { "404", server.base() + "/missing.pkg", utf8("Falha ao baixar instalador (HTTP 404).") },
        { "refused", refused, utf8("Falha ao baixar instalador (HTTP 0).") },
        { "not https", "http://updates.example.test/Setup.pkg", utf8("Falha ao baixar instalador (HTTP 0).") },
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        recorder.events.clear();
        // A stale installer of the same name goes before the request, even when it fails.
        ASSERT_TRUE(folder.createDirectory());
        // A stale file of the installer's name, written before each try.
        ASSERT_TRUE(folder.getChildFile("Setup.pkg").replaceWithText("stale"));
        server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.pkg","linux_url":")" + row.address + "\"") });
        check();
        download();
        EXPECT_FALSE(recorder.success);
        EXPECT_EQ(recorder.message, row.message);
        EXPECT_FALSE(folder.getChildFile("Setup.pkg").exists());
    }
    EXPECT_TRUE(opened.empty());
}

// Names from the network never leave the download folder and never reach a shell.
TEST_F(UpdateCheckerTest, HostileInstallerNamesStayInTheFolder)
{
    // Path parts are stripped down to the last name; a name with shell characters is replaced by
    // the default installer name.
    const std::pair<std::string, juce::String> rows[] = {
        { "../x", "x" },
        { "/etc/x", "x" },
        { "$(id).pkg", rules::kDefaultInstallerName },
    };
    server.route("/dl", { 200, payload(1000) });
    make();
    for (const auto& [name, expected] : rows)
    {
        SCOPED_TRACE(name);
        opened.clear();
        // linux_url points at /dl, so the saved file's name comes only from linux_installer.
        server.route("/corvane-version.json", { 200, manifest(R"("linux_url":")" + server.base() + R"(/dl","linux_installer":")" + name + "\"") });
        check();
        download();
        EXPECT_TRUE(recorder.success);
        ASSERT_EQ(opened.size(), 1u);
        EXPECT_EQ(opened.front(), folder.getChildFile(expected));
        EXPECT_TRUE(folder.getChildFile(expected).existsAsFile());
        // Nothing was written beside the download folder.
        EXPECT_FALSE(folder.getParentDirectory().getChildFile("x").exists());
    }
}

// The desktop opener's exit status decides: a handler missing (3) or failing (4) is no
// start; an opener still running at the bound has the file. Small scripts stand in for it.
TEST_F(UpdateCheckerTest, OpenerExitStatusDecidesTheOutcome)
{
    ASSERT_TRUE(folder.getParentDirectory().createDirectory());
    const auto argumentFile = folder.getParentDirectory().getChildFile("argument");
    const auto script = [&](const char* name, const std::string& body) {
        const auto file = folder.getParentDirectory().getChildFile(name);
        // Each script writes its first argument to argumentFile and then runs its body; chmod 0700
        // makes it executable.
        EXPECT_TRUE(file.replaceWithText("#!/bin/sh\nprintf '%s' \"$1\" > '" + argumentFile.getFullPathName() + "'\n" + body + "\n", false, false, "\n"));
        EXPECT_EQ(::chmod(file.getFullPathName().toRawUTF8(), 0700), 0);
        return file.getFullPathName();
    };
    // An opener that ends is given all the time it could need on a busy machine, so its
    // status is what decides; only the one that keeps running meets the bound.
    constexpr int kEnds = 60000;
    struct Row
    {
        const char* name;
        juce::String program;
        bool started;
        int waitMs;
    };
    // kEnds gives every script that exits 60 s to do so. "keeps running" sleeps 3 s against a 500
    // ms wait and still counts as started. "not installed" points at a path where no file exists.
    const Row rows[] = {
        { "opens", script("opens", "exit 0"), true, kEnds },
        { "no handler", script("no-handler", "exit 3"), false, kEnds },
        { "fails", script("fails", "exit 4"), false, kEnds },
        { "killed", script("killed", "kill -9 $$"), false, kEnds },
        { "keeps running", script("keeps-running", "sleep 3"), true, 500 },
        { "not installed", folder.getParentDirectory().getChildFile("missing").getFullPathName(), false, kEnds },
    };

    server.route("/corvane-version.json", { 200, manifest(R"("linux_installer":"Setup.deb")") });
    server.route("/Setup.deb", { 200, payload(1000) });
    make();
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        argumentFile.deleteFile();
        // Each row runs its own program through runOpener with its own wait, in place of the
        // recording default.
        openWith = [&row](const juce::File& f) { return runOpener(row.program, f, row.waitMs); };
        check();
        download();
        EXPECT_EQ(recorder.success, row.started);
        EXPECT_EQ(recorder.message, row.started ? juce::String() : utf8(u8"Não foi possível abrir o instalador."));
        const auto installer = folder.getChildFile("Setup.deb");
        EXPECT_TRUE(installer.existsAsFile()); // complete and verified: kept for the user either way
        // The missing program never runs, so there is no argument to check.
        if (juce::File(row.program).existsAsFile())
        {
            // The opener still running may not have written it yet.
            for (int i = 0; i < 2000 && argumentFile.loadFileAsString() != installer.getFullPathName(); ++i)
                std::this_thread::sleep_for(5ms);
            EXPECT_EQ(argumentFile.loadFileAsString(), installer.getFullPathName()); // the path is the one argument
        }
    }
}

// A dropped request says so and calls nobody; a failed check withdraws an earlier update.
TEST_F(UpdateCheckerTest, RequestsTheWorkerCannotTakeAreDropped)
{
    // A manifest that never answers keeps the worker busy with the second check.
    auto stalled = LoopbackServer::Reply { 200, manifest() };
    stalled.stallBeforeReply = true;
    server.route("/corvane-version.json", { 200, manifest() });
    make();

    EXPECT_FALSE(checker->downloadAndInstallAsync()); // before any check
    ASSERT_TRUE(check().updateAvailable);

    server.route("/corvane-version.json", stalled);
    // waitForRequest then confirms the worker is inside the transfer before the busy calls.
    ASSERT_TRUE(checker->checkForUpdatesAsync(false));
    ASSERT_TRUE(server.waitForRequest("/corvane-version.json"));
    EXPECT_FALSE(checker->checkForUpdatesAsync(true));
    EXPECT_FALSE(checker->downloadAndInstallAsync()); // busy, even with an update found
    flushMessages();
    // The refused calls made no listener calls: the second "started" belongs to the stalled check.
    EXPECT_EQ(recorder.log(), (std::vector<std::string> { "started", "checked", "started" }));

    // Destroying the checker ends the stalled check.
    checker.reset(); // the stalled check is cancelled; its result is never delivered
    flushMessages();
    // Even after the queue is flushed, no "checked" follows.
    EXPECT_EQ(recorder.log().back(), "started");

    server.route("/corvane-version.json", { 404, "" });
    make();
    check();
    EXPECT_FALSE(checker->downloadAndInstallAsync()); // after a failed check
    // An older version than the running one, so nothing is offered.
    server.route("/corvane-version.json", { 200, R"({"version":"0.9"})" });
    check();
    EXPECT_FALSE(checker->downloadAndInstallAsync()); // after a check that found nothing
    flushMessages();
    EXPECT_EQ(std::count(recorder.events.begin(), recorder.events.end(), "downloaded"), 0);
}

// Closing the program while the server hangs must not wait out the network timeouts
// (8 s to connect, 15 s for the download) nor the 30 s stall.
TEST_F(UpdateCheckerTest, DestructionDuringAStalledTransferReturnsQuickly)
{
    auto stalledManifest = LoopbackServer::Reply { 200, manifest() };
    stalledManifest.stallBeforeReply = true;
    // Sends 1000 of 200000 bytes and then holds the connection open.
    auto stalledInstaller = LoopbackServer::Reply { 200, payload(200000) };
    stalledInstaller.bodyBytesToSend = 1000;
    stalledInstaller.stallAfterBody = true;

    for (const bool duringDownload : { false, true })
    {
        SCOPED_TRACE(duringDownload ? "download" : "check");
        // In the check case the manifest stalls; in the download case it answers and the installer
        // stalls.
        server.route("/corvane-version.json", duringDownload ? LoopbackServer::Reply { 200, manifest(R"("linux_installer":"Setup.pkg")") } : stalledManifest);
        server.route("/Setup.pkg", stalledInstaller);
        make();
        if (duringDownload)
        {
            check();
            ASSERT_TRUE(checker->downloadAndInstallAsync());
            ASSERT_TRUE(server.waitForRequest("/Setup.pkg"));
        }
        else
        {
            ASSERT_TRUE(checker->checkForUpdatesAsync(true));
            ASSERT_TRUE(server.waitForRequest("/corvane-version.json"));
        }
        // Gives the worker time to block inside the transfer before the checker is destroyed.
        std::this_thread::sleep_for(200ms); // let the worker block inside the transfer

        const auto start = std::chrono::steady_clock::now();
        checker.reset();
        // 4 s is well under the 8 s and 15 s network timeouts and the server's 30 s stall.
        EXPECT_LT(std::chrono::steady_clock::now() - start, 4s);
        EXPECT_TRUE(opened.empty());
        // The partial installer is removed too.
        EXPECT_EQ(filesInFolder().size(), 0);
    }
}

TEST_F(UpdateCheckerTest, ListenerRemovedBeforeItsPostedCallbackIsNotCalled)
{
    server.route("/corvane-version.json", { 200, manifest() });
    make();
    Recorder other;
    checker->addUpdateListener(&other);
    checker->addUpdateListener(&other); // a second registration is ignored
    checker->addUpdateListener(nullptr);

    // Hold the message thread so the result stays queued while the listener goes away.
    std::promise<void> release;
    auto held = release.get_future().share();
    // Blocks the message thread for up to 10 s, so the check's result stays queued.
    juce::MessageManager::callAsync([held] { held.wait_for(10s); });

    ASSERT_TRUE(checker->checkForUpdatesAsync(true));
    // The worker has finished and posted its result, which cannot run yet.
    waitIdle();
    // Removed while its call is still queued.
    checker->removeUpdateListener(&recorder);
    release.set_value();
    flushMessages();

    EXPECT_EQ(recorder.log(), (std::vector<std::string> { "started" }));
    // The listener that stayed receives both calls, once each despite the duplicate registration.
    EXPECT_EQ(other.log(), (std::vector<std::string> { "started", "checked" }));
    checker->removeUpdateListener(&other);
}

// Starts a program and waits for it; used only to make a throwaway certificate.
int runProgram(std::vector<std::string> args)
{
    // argv points into args, which the by-value parameter keeps alive through the spawn, and ends
    // with the nullptr that exec needs.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // All three standard streams go to /dev/null, so the program's output stays out of the test
    // log.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // posix_spawnp searches PATH for the program; a spawn that fails, such as a missing openssl,
    // returns -1 and the caller skips.
    const auto rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}

// A blocking connect to the loopback port, true once something is listening there.
bool acceptsConnections(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    address.sin_port = htons(static_cast<uint16_t>(port));
    const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    ::close(s);
    return ok;
}

// A TLS server on 127.0.0.1 whose certificate nobody vouches for is not trusted: the
// check fails to connect instead of reading the page the server would send.
TEST_F(UpdateCheckerTest, HttpsWithAnUntrustedCertificateIsRefused)
{
    const auto dir = folder.getParentDirectory();
    ASSERT_TRUE(dir.createDirectory());
    const auto key = dir.getChildFile("key.pem").getFullPathName().toStdString();
    const auto cert = dir.getChildFile("cert.pem").getFullPathName().toStdString();

    const auto maker = runProgram({ "openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                                    "-days", "1", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1" });
    if (maker < 0)
        GTEST_SKIP() << "openssl is not installed";
    int status = 0;
    ASSERT_EQ(::waitpid(maker, &status, 0), maker);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const auto port = LoopbackServer::closedPort();
    // openssl's s_server on a port that was free, answering with its status page.
    const auto tlsServer = runProgram({ "openssl", "s_server", "-accept", "127.0.0.1:" + std::to_string(port), "-cert", cert,
                                        "-key", key, "-www", "-quiet" });
    ASSERT_GT(tlsServer, 0);
    bool up = false;
    // Tries up to 500 times, 10 ms apart, about 5 s in all.
    for (int i = 0; i < 500 && !up; ++i)
    {
        up = acceptsConnections(port);
        if (!up)
            std::this_thread::sleep_for(10ms);
    }

    if (up)
    {
        // false here: https needs no loopback exception, so refusal can only come from the
        // untrusted certificate.
        make("https://127.0.0.1:" + juce::String(port), false);
        const auto info = check();
        EXPECT_EQ(info.errorMessage, utf8(u8"Não foi possível conectar ao servidor de atualizações."));
        EXPECT_FALSE(info.updateAvailable);
    }
    ::kill(tlsServer, SIGTERM);
    ::waitpid(tlsServer, &status, 0);
    // Checked only after the server is killed and reaped, so a failed start still leaves no
    // process running.
    ASSERT_TRUE(up) << "the TLS test server did not start";
}

} // namespace
