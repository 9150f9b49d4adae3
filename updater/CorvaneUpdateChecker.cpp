#include "CorvaneUpdateChecker.h"

#include "UpdateRules.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <cerrno>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef CORVANE_UPDATE_BASE_URL
 #error "CORVANE_UPDATE_BASE_URL must name the update server's https origin"
#endif
#ifndef CORVANE_VERSION
 #error "CORVANE_VERSION must carry the project's version"
#endif

extern char** environ;

namespace corvane::updater
{

juce::String appVersion()
{
    return CORVANE_VERSION;
}

struct CorvaneUpdateChecker::Shared
{
    juce::CriticalSection lock;
    juce::Array<Listener*> listeners;
    juce::WebInputStream* currentStream = nullptr; // cancelled by the destructor
    bool alive = true;

    // Posts one listener call to the message thread. Listeners removed in the meantime,
    // or while the others are being called, are skipped.
    static void post(const std::shared_ptr<Shared>& shared, std::function<void(Listener&)> call)
    {
        juce::MessageManager::callAsync([shared, call = std::move(call)] { shared->callListeners(call); });
    }

    void callListeners(const std::function<void(Listener&)>& call)
    {
        const juce::ScopedLock sl(lock);
        if (!alive)
            return;
        const auto snapshot = listeners;
        for (auto* listener : snapshot)
            if (listeners.contains(listener))
                call(*listener);
    }
};

struct CorvaneUpdateChecker::Connection
{
    std::unique_ptr<juce::WebInputStream> stream;
    int status = 0;
};

// The time a job may take. The network library blocks until a read is filled, so a server
// dripping bytes would hold the worker (and drop every later request) for as long as it
// likes; a watcher thread cancels the transfer under way once the time is up.
class CorvaneUpdateChecker::Deadline : private juce::Thread
{
public:
    Deadline(std::shared_ptr<Shared> s, double allowedMs)
        : juce::Thread("CorvaneUpdateDeadline"), shared(std::move(s)), started(now())
    {
        extendTo(allowedMs);
        startThread(); // without the watcher the worker still stops between reads
    }

    ~Deadline() override
    {
        signalThreadShouldExit();
        notify();
        stopThread(2000);
    }

    // Counted from the start of the job.
    void extendTo(double allowedMs)
    {
        endMs = started + allowedMs;
        notify();
    }

    // Read under the shared lock too, so no transfer starts after the watcher has fired.
    bool expired() const { return fired || now() >= endMs; }

private:
    static double now() { return juce::Time::getMillisecondCounterHiRes(); }

    void run() override
    {
        while (!threadShouldExit())
        {
            const auto left = endMs.load() - now();
            if (left <= 0.0)
            {
                const juce::ScopedLock sl(shared->lock);
                fired = true;
                if (shared->currentStream != nullptr)
                    shared->currentStream->cancel();
                return;
            }
            wait(static_cast<int>(juce::jmin(left, 1000.0)) + 1);
        }
    }

    std::shared_ptr<Shared> shared;
    const double started;
    std::atomic<double> endMs { 0.0 };
    std::atomic<bool> fired { false };
};

namespace
{

const char* const kManifestPath = "/corvane-version.json";
constexpr int kCheckTimeoutMs = 8000;
constexpr int kDownloadTimeoutMs = 15000;
constexpr int kMaxRedirects = 5;
constexpr int kChunkBytes = 65536;
constexpr int kOutputBufferBytes = 32768;
// Long enough for the usual opener to report a missing handler, short enough that the user
// is not left waiting when the desktop keeps it running with the installer.
constexpr int kOpenerWaitMs = 3000;

juce::String text(const char* utf8)
{
    return juce::String::fromUTF8(utf8);
}

bool isRedirect(int status)
{
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

// Creates the folder (and its parents) and makes sure it is a real folder of ours that
// nobody else can read or write, so a downloaded installer cannot be swapped or spied on.
bool makePrivateFolder(const juce::File& folder)
{
    if (!folder.getParentDirectory().createDirectory())
        return false;
    const auto path = folder.getFullPathName().toStdString();
    if (::mkdir(path.c_str(), 0700) != 0 && errno != EEXIST)
        return false;

    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::getuid())
        return false;
    if ((info.st_mode & 0777) != 0700 && ::chmod(path.c_str(), 0700) != 0)
        return false;
    return true;
}

juce::String fileDigest(const juce::File& file)
{
    return juce::SHA256(file).toHexString().removeCharacters(" ").toLowerCase();
}

} // namespace

bool runOpener(const juce::String& program, const juce::File& file, int waitMs)
{
    // The path is the only argument: no shell sees the name.
    auto programName = program.toStdString();
    auto path = file.getFullPathName().toStdString();
    char* argv[] = { programName.data(), path.data(), nullptr };
    pid_t pid = 0;
    if (::posix_spawnp(&pid, programName.c_str(), nullptr, nullptr, argv, environ) != 0)
        return false;

    const auto end = juce::Time::getMillisecondCounterHiRes() + waitMs;
    for (;;)
    {
        int status = 0;
        const auto ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        if (ended < 0 && errno != EINTR)
            return false;
        if (juce::Time::getMillisecondCounterHiRes() >= end || juce::Thread::currentThreadShouldExit())
            break;
        juce::Thread::sleep(10);
    }

    // Still running: it has the file. Reap it whenever it ends so no zombie is left behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

CorvaneUpdateChecker::Options CorvaneUpdateChecker::defaultOptions()
{
    Options o;
    o.baseAddress = CORVANE_UPDATE_BASE_URL;
    o.downloadFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                           .getChildFile(".cache")
                           .getChildFile("KYX Effects")
                           .getChildFile("Corvane Reverb")
                           .getChildFile("Updates");
    o.openInstaller = [](const juce::File& file) { return runOpener("xdg-open", file, kOpenerWaitMs); };
    return o;
}

CorvaneUpdateChecker& CorvaneUpdateChecker::getInstance()
{
    static CorvaneUpdateChecker instance(defaultOptions());
    return instance;
}

CorvaneUpdateChecker::CorvaneUpdateChecker(Options o)
    : juce::Thread("CorvaneUpdateCheckerThread"),
      options(std::move(o)),
      shared(std::make_shared<Shared>())
{
    lastInfo.currentVersion = appVersion();
}

CorvaneUpdateChecker::~CorvaneUpdateChecker()
{
    {
        // Cancelling the stream wakes a worker blocked in the network library, so the
        // stop below does not wait out a connection timeout.
        const juce::ScopedLock sl(shared->lock);
        signalThreadShouldExit();
        if (shared->currentStream != nullptr)
            shared->currentStream->cancel();
    }
    stopThread(4000);

    const juce::ScopedLock sl(shared->lock);
    shared->alive = false;
    shared->listeners.clear();
}

void CorvaneUpdateChecker::addUpdateListener(Listener* listener)
{
    const juce::ScopedLock sl(shared->lock);
    if (listener != nullptr)
        shared->listeners.addIfNotAlreadyThere(listener);
}

void CorvaneUpdateChecker::removeUpdateListener(Listener* listener)
{
    const juce::ScopedLock sl(shared->lock);
    shared->listeners.removeAllInstancesOf(listener);
}

bool CorvaneUpdateChecker::checkForUpdatesAsync(bool /*userInitiated*/)
{
    if (isThreadRunning())
        return false;

    mode = 1;
    shared->callListeners([](Listener& l) { l.updateCheckStarted(); });
    if (startThread())
        return true;

    // The thread could not be started: report the check as failed so nobody keeps waiting.
    mode = 0;
    UpdateInfo info;
    info.currentVersion = appVersion();
    info.errorMessage = text(u8"Não foi possível conectar ao servidor de atualizações.");
    Shared::post(shared, [info](Listener& l) { l.updateCheckFinished(info); });
    return true;
}

bool CorvaneUpdateChecker::downloadAndInstallAsync()
{
    if (isThreadRunning())
        return false;
    {
        const juce::ScopedLock sl(shared->lock);
        if (!lastInfo.updateAvailable || lastInfo.downloadUrl.isEmpty())
            return false;
    }
    mode = 2;
    if (startThread())
        return true;
    mode = 0;
    return false;
}

bool CorvaneUpdateChecker::isNewerVersion(const juce::String& candidate, const juce::String& reference)
{
    return rules::isNewerVersion(candidate, reference);
}

UpdateInfo CorvaneUpdateChecker::getLastInfo() const
{
    const juce::ScopedLock sl(shared->lock);
    return lastInfo;
}

void CorvaneUpdateChecker::run()
{
    if (mode == 2)
        performDownload();
    else if (mode == 1)
        performCheck();
    mode = 0;
}

CorvaneUpdateChecker::Connection CorvaneUpdateChecker::openFollowingRedirects(juce::String address,
                                                                             const juce::String& headers,
                                                                             int timeoutMs,
                                                                             const Deadline& deadline)
{
    Connection c;
    for (int hop = 0; hop <= kMaxRedirects; ++hop)
    {
        // Every hop is checked, so a redirect cannot take us off https.
        if (!rules::isAllowedAddress(address, options.allowPlainHttpOnLoopback))
            return c; // the status of a refused redirect stays in c.status

        auto stream = std::make_unique<juce::WebInputStream>(juce::URL(address), false);
        if (headers.isNotEmpty())
            stream->withExtraHeaders(headers);
        stream->withConnectionTimeout(timeoutMs);
        stream->withNumRedirectsToFollow(0); // we follow them ourselves, checking each one
        {
            const juce::ScopedLock sl(shared->lock);
            if (threadShouldExit() || deadline.expired())
                return {};
            shared->currentStream = stream.get();
        }
        stream->connect(nullptr);
        c.status = juce::jmax(0, stream->getStatusCode());

        if (!isRedirect(c.status) || hop == kMaxRedirects || threadShouldExit() || deadline.expired())
        {
            c.stream = std::move(stream); // stays registered until the caller releases it
            return c;
        }

        address = rules::resolveRedirect(address, stream->getResponseHeaders()["Location"]);
        const juce::ScopedLock sl(shared->lock);
        shared->currentStream = nullptr;
    }
    return c;
}

void CorvaneUpdateChecker::performCheck()
{
    UpdateInfo info;
    info.currentVersion = appVersion();
    const auto cannotConnect = text(u8"Não foi possível conectar ao servidor de atualizações.");

    const Deadline deadline(shared, options.checkDeadlineMs);
    auto c = openFollowingRedirects(options.baseAddress + kManifestPath,
                                    "User-Agent: CorvaneReverb-Plugin\r\nAccept: application/json\r\n",
                                    kCheckTimeoutMs, deadline);
    if (c.stream == nullptr || c.status != 200)
    {
        // Out of time, perhaps between redirects: the server never gave an answer.
        info.errorMessage = c.status != 0 && !deadline.expired()
                                ? text(u8"Erro ao verificar atualizações (HTTP ") + juce::String(c.status) + ")."
                                : cannotConnect;
    }
    else
    {
        // Read at most one byte past the cap, so an endless body costs nothing.
        juce::MemoryBlock body;
        juce::HeapBlock<char> chunk(8192);
        while (!threadShouldExit() && !deadline.expired() && !c.stream->isExhausted()
               && body.getSize() <= static_cast<size_t>(rules::kMaxManifestBytes))
        {
            const auto n = c.stream->read(chunk, 8192);
            if (n <= 0)
                break;
            body.append(chunk, static_cast<size_t>(n));
        }

        const auto complete = c.stream->isExhausted() && !c.stream->isError()
                              && body.getSize() <= static_cast<size_t>(rules::kMaxManifestBytes)
                              && juce::CharPointer_UTF8::isValidString(static_cast<const char*>(body.getData()),
                                                                       static_cast<int>(body.getSize()));
        if (complete)
            rules::readManifest(juce::String::fromUTF8(static_cast<const char*>(body.getData()),
                                                       static_cast<int>(body.getSize())),
                                options.baseAddress, info);
        else if (deadline.expired())
            info.errorMessage = cannotConnect;
        else
            info.errorMessage = text(u8"Resposta de atualização inválida.");
    }

    {
        const juce::ScopedLock sl(shared->lock);
        shared->currentStream = nullptr;
        lastInfo = info;
    }
    c.stream.reset();

    if (!threadShouldExit())
        Shared::post(shared, [info](Listener& l) { l.updateCheckFinished(info); });
}

void CorvaneUpdateChecker::finishDownload(bool success, const juce::String& message)
{
    Shared::post(shared, [success, message](Listener& l) { l.updateDownloadFinished(success, message); });
}

void CorvaneUpdateChecker::performDownload()
{
    juce::String address, fileName, expectedDigest;
    juce::int64 fileSize = 0;
    {
        const juce::ScopedLock sl(shared->lock);
        address = lastInfo.downloadUrl;
        fileName = lastInfo.installerFileName;
        fileSize = lastInfo.fileSize;
        expectedDigest = lastInfo.sha256;
    }

    if (address.isEmpty())
        return finishDownload(false, text(u8"URL de download não encontrada."));

    const auto writeFailed = text(u8"Não foi possível gravar o instalador em disco.");
    const auto incomplete = text(u8"Download cancelado ou incompleto.");

    if (!makePrivateFolder(options.downloadFolder))
        return finishDownload(false, writeFailed);

    // The name came from the network: only a plain name inside our folder is used.
    const auto destination = options.downloadFolder.getChildFile(rules::plainInstallerFileName(fileName));
    destination.deleteFile();

    // The time allowed grows with the size, once the size is known.
    const auto allowedMsFor = [this](juce::int64 bytes) {
        return options.downloadDeadlineMs
               + 1000.0 * static_cast<double>(juce::jmax(juce::int64(0), bytes))
                     / juce::jmax(1, options.slowestDownloadBytesPerSecond);
    };
    Deadline deadline(shared, allowedMsFor(fileSize));
    auto c = openFollowingRedirects(address, {}, kDownloadTimeoutMs, deadline);
    const auto releaseStream = [this, &c] {
        {
            const juce::ScopedLock sl(shared->lock);
            shared->currentStream = nullptr;
        }
        c.stream.reset();
    };

    if (c.stream == nullptr || c.status != 200)
    {
        releaseStream();
        if (deadline.expired())
            return finishDownload(false, incomplete);
        return finishDownload(false, text("Falha ao baixar instalador (HTTP ") + juce::String(c.status) + ").");
    }

    // Without a length from the manifest or the server a cut transfer looks like a whole
    // one, so such a download can never count as complete: stop before fetching it.
    const auto contentLength = c.stream->getTotalLength();
    const auto expectedLength = fileSize > 0 ? fileSize : contentLength;
    if (expectedLength <= 0)
    {
        releaseStream();
        return finishDownload(false, incomplete);
    }
    if (fileSize <= 0)
        deadline.extendTo(allowedMsFor(contentLength));

    // Bytes go to a hidden temporary file beside the destination, which only a complete,
    // verified download replaces; the temporary file deletes itself otherwise.
    juce::TemporaryFile temporary(destination, juce::TemporaryFile::useHiddenFile);
    auto out = std::make_unique<juce::FileOutputStream>(temporary.getFile(), kOutputBufferBytes);
    if (!out->openedOk())
    {
        releaseStream();
        return finishDownload(false, writeFailed);
    }

    juce::HeapBlock<char> buffer(kChunkBytes);
    juce::int64 total = 0;
    bool writeOk = true;
    while (!threadShouldExit() && !deadline.expired() && !c.stream->isExhausted())
    {
        const auto n = c.stream->read(buffer, kChunkBytes);
        if (n <= 0)
            break;
        if (!out->write(buffer, static_cast<size_t>(n)))
        {
            writeOk = false;
            break;
        }
        total += n;
        if (fileSize > 0)
        {
            const auto fraction = static_cast<float>(total) / static_cast<float>(fileSize);
            Shared::post(shared, [fraction](Listener& l) { l.updateDownloadProgress(fraction); });
        }
        if (total > rules::kMaxInstallerBytes)
            break;
    }

    const auto streamOk = !c.stream->isError();
    releaseStream();
    out->flush();
    writeOk = writeOk && out->getStatus().wasOk();
    out.reset();

    if (!writeOk)
        return finishDownload(false, writeFailed);

    // Only a whole installer counts: no stream error (a transfer cut at its deadline has
    // one), the byte count the manifest or else the server announced, and the manifest's
    // digest when it gives one.
    const bool complete = !threadShouldExit() && streamOk && total > 0
                          && total <= rules::kMaxInstallerBytes && total == expectedLength
                          && (contentLength < 0 || total == contentLength)
                          && temporary.getFile().getSize() == total
                          && (expectedDigest.isEmpty() || fileDigest(temporary.getFile()) == expectedDigest);
    if (!complete)
        return finishDownload(false, incomplete);

    if (!temporary.overwriteTargetFileWithTemporary())
        return finishDownload(false, writeFailed);

    if (!options.openInstaller || !options.openInstaller(destination))
        return finishDownload(false, text(u8"Não foi possível abrir o instalador."));

    finishDownload(true, {});
}

} // namespace corvane::updater
