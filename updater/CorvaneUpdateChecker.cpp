#include "CorvaneUpdateChecker.h"

#include "UpdateRules.h"

#include <juce_cryptography/juce_cryptography.h>
#include <juce_events/juce_events.h>

#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#ifndef CORVANE_UPDATE_BASE_URL
 #error "CORVANE_UPDATE_BASE_URL must name the update server's https origin"
#endif

extern char** environ;

namespace corvane::updater
{

juce::String appVersion()
{
    return "1.0.0";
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

namespace
{

const char* const kManifestPath = "/corvane-version.json";
constexpr int kCheckTimeoutMs = 8000;
constexpr int kDownloadTimeoutMs = 15000;
constexpr int kMaxRedirects = 5;
constexpr int kChunkBytes = 65536;
constexpr int kOutputBufferBytes = 32768;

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

// Starts xdg-open with the path as its only argument: no shell sees the name.
bool openWithDesktop(const juce::File& file)
{
    const auto path = file.getFullPathName().toStdString();
    char program[] = "xdg-open";
    char* argv[] = { program, const_cast<char*>(path.c_str()), nullptr };
    pid_t pid = 0;
    if (::posix_spawnp(&pid, program, nullptr, nullptr, argv, environ) != 0)
        return false;
    // Reap it whenever it ends so no zombie is left behind.
    std::thread([pid] { ::waitpid(pid, nullptr, 0); }).detach();
    return true;
}

juce::String fileDigest(const juce::File& file)
{
    return juce::SHA256(file).toHexString().removeCharacters(" ").toLowerCase();
}

} // namespace

CorvaneUpdateChecker::Options CorvaneUpdateChecker::defaultOptions()
{
    Options o;
    o.baseAddress = CORVANE_UPDATE_BASE_URL;
    o.downloadFolder = juce::File::getSpecialLocation(juce::File::userHomeDirectory)
                           .getChildFile(".cache")
                           .getChildFile("KYX Effects")
                           .getChildFile("Corvane Reverb")
                           .getChildFile("Updates");
    o.openInstaller = openWithDesktop;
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
                                                                             int timeoutMs)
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
            if (threadShouldExit())
                return {};
            shared->currentStream = stream.get();
        }
        stream->connect(nullptr);
        c.status = juce::jmax(0, stream->getStatusCode());

        if (!isRedirect(c.status) || hop == kMaxRedirects || threadShouldExit())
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

    auto c = openFollowingRedirects(options.baseAddress + kManifestPath,
                                    "User-Agent: CorvaneReverb-Plugin\r\nAccept: application/json\r\n",
                                    kCheckTimeoutMs);
    if (c.stream == nullptr || c.status != 200)
    {
        info.errorMessage = c.status != 0
                                ? text(u8"Erro ao verificar atualizações (HTTP ") + juce::String(c.status) + ")."
                                : text(u8"Não foi possível conectar ao servidor de atualizações.");
    }
    else
    {
        // Read at most one byte past the cap, so an endless body costs nothing.
        juce::MemoryBlock body;
        juce::HeapBlock<char> chunk(8192);
        while (!threadShouldExit() && !c.stream->isExhausted()
               && body.getSize() <= static_cast<size_t>(rules::kMaxManifestBytes))
        {
            const auto n = c.stream->read(chunk, 8192);
            if (n <= 0)
                break;
            body.append(chunk, static_cast<size_t>(n));
        }

        const auto complete = !c.stream->isError() && body.getSize() <= static_cast<size_t>(rules::kMaxManifestBytes)
                              && juce::CharPointer_UTF8::isValidString(static_cast<const char*>(body.getData()),
                                                                       static_cast<int>(body.getSize()));
        if (complete)
            rules::readManifest(juce::String::fromUTF8(static_cast<const char*>(body.getData()),
                                                       static_cast<int>(body.getSize())),
                                options.baseAddress, info);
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

    auto c = openFollowingRedirects(address, {}, kDownloadTimeoutMs);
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
        return finishDownload(false, text("Falha ao baixar instalador (HTTP ") + juce::String(c.status) + ").");
    }

    // Bytes go to a hidden temporary file beside the destination, which only a complete,
    // verified download replaces; the temporary file deletes itself otherwise.
    juce::TemporaryFile temporary(destination, juce::TemporaryFile::useHiddenFile);
    auto out = std::make_unique<juce::FileOutputStream>(temporary.getFile(), kOutputBufferBytes);
    if (!out->openedOk())
    {
        releaseStream();
        return finishDownload(false, writeFailed);
    }

    const auto contentLength = c.stream->getTotalLength();
    juce::HeapBlock<char> buffer(kChunkBytes);
    juce::int64 total = 0;
    bool writeOk = true;
    while (!threadShouldExit() && !c.stream->isExhausted())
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

    // Only a whole installer counts: no stream error, the byte count the server and the
    // manifest announced, and the manifest's digest when it gives one.
    const bool complete = !threadShouldExit() && streamOk && total > 0 && total <= rules::kMaxInstallerBytes
                          && (contentLength < 0 || total == contentLength) && (fileSize <= 0 || total == fileSize)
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
