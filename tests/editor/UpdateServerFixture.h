#pragma once

// Editor tests that need the update checker: a checker of their own that talks to a
// loopback server in this process, so no test reaches the network or the program's
// shared checker.

#include "CorvaneUpdateChecker.h"
#include "EditorTestSupport.h"

#include "../updater/LoopbackServer.h"

#include <functional>
#include <memory>

namespace editortest
{

inline std::string manifestFor(const std::string& version)
{
    return R"({"version":")" + version + R"(","linux_installer":"Setup.deb","size":4})";
}

class UpdateServerFixture : public EditorFixture
{
protected:
    UpdateServerFixture()
        : server(std::make_unique<LoopbackServer>()),
          updatesFolder(home.folder().getChildFile("Updates"))
    {
        // Until a test says otherwise, the server has nothing newer.
        server->route("/corvane-version.json", {200, manifestFor("1.0.0")});

        corvane::updater::CorvaneUpdateChecker::Options options;
        options.baseAddress = juce::String(server->base());
        options.downloadFolder = updatesFolder;
        options.allowPlainHttpOnLoopback = true;
        options.openInstaller = [](const juce::File&) { return true; };
        checker = std::make_unique<corvane::updater::CorvaneUpdateChecker>(options);
    }

    // Waits until the checker's worker has finished its job and its posts have arrived.
    bool waitIdle()
    {
        return pumpUntil([this] { return ! checker->isThreadRunning(); }) && (pumpMessages(30), true);
    }

    std::unique_ptr<LoopbackServer> server;
    juce::File updatesFolder;
    std::unique_ptr<corvane::updater::CorvaneUpdateChecker> checker;
};

} // namespace editortest
