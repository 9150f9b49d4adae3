// The setup card: its controls against a real processor, closing by a press outside the
// card, the update status texts, and the MIDI help against what the processor answers to.

#include "CorvaneEditor.h"
#include "SetupOverlay.h"
#include "UpdateServerFixture.h"

#include <regex>

using namespace editortest;

namespace
{
juce::String utf8(const char* text) { return juce::String::fromUTF8(text); }

juce::MouseEvent pressAt(juce::Component& component, juce::Point<int> position)
{
    const auto now = juce::Time::getCurrentTime();
    const auto p = position.toFloat();
    return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), p, juce::ModifierKeys(),
                            juce::MouseInputSource::defaultPressure, 0.0f, 0.0f, 0.0f, 0.0f, &component, &component,
                            now, p, now, 1, false);
}

corvane::updater::UpdateInfo found(const juce::String& version)
{
    corvane::updater::UpdateInfo info;
    info.latestVersion = version;
    info.updateAvailable = true;
    info.downloadUrl = "https://updates.example.test/Setup.deb";
    return info;
}

corvane::updater::UpdateInfo failed(const juce::String& error)
{
    corvane::updater::UpdateInfo info;
    info.errorMessage = error;
    return info;
}
} // namespace

class SetupOverlayTest : public UpdateServerFixture
{
protected:
    SetupOverlayTest()
    {
        overlay = std::make_unique<SetupOverlay>(processor->apvts, *checker);
        show(*overlay, 1180, 760);
        overlay->setVisible(true);
    }

    ~SetupOverlayTest() override
    {
        overlay->setLookAndFeel(nullptr);
        overlay.reset();
    }

    juce::String status() const { return overlay->versionLabel.getText(); }

    // Checks, then starts the download of `installer`, whose server sends the first
    // `heldAt` bytes and holds the rest until server->release(); returns once it is asked for.
    void startHeldDownload(const std::string& manifest, const std::string& installer, long heldAt)
    {
        server->route("/corvane-version.json", {200, manifest});
        LoopbackServer::Reply held(200, installer);
        held.holdAfterBodyBytes = heldAt;
        server->route("/Setup.deb", held);

        overlay->checkButton.onClick();
        ASSERT_TRUE(waitIdle());
        overlay->updateButton.onClick();
        ASSERT_TRUE(server->waitForRequest("/Setup.deb"));
    }

    std::unique_ptr<SetupOverlay> overlay;
};

TEST_F(SetupOverlayTest, CardAndControlsSitWhereTheCardPutsThem)
{
    EXPECT_EQ(overlay->card, juce::Rectangle<int>(230, 120, 720, 520));
    EXPECT_EQ(overlay->tableArea, juce::Rectangle<int>(252, 360, 676, 220));
    EXPECT_EQ(overlay->spillToggle.getBounds(), juce::Rectangle<int>(382, 218, 120, 28));
    EXPECT_EQ(overlay->updateButton.getBounds(), juce::Rectangle<int>(869, 290, 59, 26));
    EXPECT_EQ(overlay->closeButton.getBounds(), juce::Rectangle<int>(788, 594, 140, 30));
    EXPECT_EQ(status(), "Corvane Reverb v1.0.0");
    EXPECT_FALSE(overlay->updateButton.isVisible());
    EXPECT_EQ(overlay->midiChannelBox.getNumItems(), 17);
    EXPECT_EQ(overlay->midiChannelBox.getItemText(0), "Omni (All Channels)");
}

// A press outside the card closes it (the card's right and bottom edges are outside);
// a press on the card's own background does not.
TEST_F(SetupOverlayTest, PressOutsideTheCardHidesItAndOnTheCardDoesNot)
{
    const auto card = overlay->card;
    const struct
    {
        juce::Point<int> where;
        bool hides;
    } rows[] = {
        {{5, 5}, true},
        {{card.getX() - 1, card.getCentreY()}, true},
        {{card.getRight(), card.getCentreY()}, true},
        {{card.getCentreX(), card.getBottom()}, true},
        {{card.getX(), card.getY()}, false},
        {{card.getX() + 300, card.getY() + 40}, false},
        {{card.getRight() - 1, card.getBottom() - 1}, false},
    };
    for (const auto& row : rows)
    {
        overlay->setVisible(true);
        overlay->mouseDown(pressAt(*overlay, row.where));
        EXPECT_EQ(overlay->isVisible(), ! row.hides) << row.where.toString();
    }

    overlay->setVisible(true);
    overlay->closeButton.onClick();
    EXPECT_FALSE(overlay->isVisible());
}

// The toggle follows the parameter from anywhere (centre panel, MIDI, a click). Both
// times stay reachable in both states: without spillover the tail time is the incoming
// algorithm's fade-in, so it still acts.
TEST_F(SetupOverlayTest, SpilloverToggleTextFollowsTheParameterAndBothTimesStayEnabled)
{
    const auto expectBothTimesEnabled = [this](const char* where) {
        EXPECT_TRUE(overlay->fadeInSlider.isEnabled()) << where;
        EXPECT_TRUE(overlay->tailSlider.isEnabled()) << where;
    };
    EXPECT_EQ(overlay->spillToggle.getButtonText(), "Enabled");
    expectBothTimesEnabled("at start");

    setSwitch(*processor, "spillover", false);
    EXPECT_EQ(overlay->spillToggle.getButtonText(), "Disabled");
    expectBothTimesEnabled("spillover off");

    overlay->setVisible(false);
    setSwitch(*processor, "spillover", true);
    EXPECT_EQ(overlay->spillToggle.getButtonText(), "Enabled");
    expectBothTimesEnabled("spillover on again");

    // A click on the toggle writes the parameter.
    overlay->spillToggle.setToggleState(false, juce::sendNotificationSync);
    EXPECT_EQ(rawValue(*processor, "spillover"), 0.0f);
    EXPECT_EQ(overlay->spillToggle.getButtonText(), "Disabled");
    expectBothTimesEnabled("clicked off");

    EXPECT_EQ(overlay->tailSlider.getTextValueSuffix(), " ms");
    overlay->tailSlider.setValue(1200.0, juce::sendNotificationSync);
    EXPECT_NEAR(rawValue(*processor, "spill_tail_ms"), 1200.0f, 1.0f);
}

TEST_F(SetupOverlayTest, ListenerCallsSetTheStatusTexts)
{
    overlay->updateCheckStarted();
    EXPECT_EQ(status(), utf8(u8"Verificando atualiza\u00E7\u00F5es..."));
    EXPECT_FALSE(overlay->checkButton.isEnabled());

    overlay->updateCheckFinished(found("2.1.0"));
    EXPECT_EQ(status(), utf8(u8"Nova vers\u00E3o 2.1.0 dispon\u00EDvel!"));
    EXPECT_TRUE(overlay->checkButton.isEnabled());
    EXPECT_TRUE(overlay->updateButton.isVisible());

    const struct
    {
        float fraction;
        const char* text;
    } progress[] = {{0.0f, "Baixando: 0%"}, {0.5f, "Baixando: 50%"}, {0.999f, "Baixando: 99%"},
                    {1.0f, "Baixando: 100%"}, {1.5f, "Baixando: 150%"}};
    for (const auto& row : progress)
    {
        overlay->updateDownloadProgress(row.fraction);
        EXPECT_EQ(status(), row.text) << row.fraction;
    }

    overlay->updateButton.setEnabled(false);
    overlay->updateDownloadFinished(false, "");
    EXPECT_EQ(status(), "Falha no download.");
    EXPECT_TRUE(overlay->updateButton.isEnabled());
    EXPECT_TRUE(overlay->updateButton.isVisible());

    overlay->updateDownloadFinished(false, "HTTP 404");
    EXPECT_EQ(status(), "HTTP 404");
    overlay->updateDownloadFinished(true, "");
    EXPECT_EQ(status(), "Instalador iniciado! Feche a DAW para concluir.");

    // A failed check after a successful one hides the download button; the check
    // itself never touches the button's enabled state.
    overlay->updateButton.setEnabled(false);
    overlay->updateCheckFinished(failed("Servidor fora do ar"));
    EXPECT_EQ(status(), "Servidor fora do ar");
    EXPECT_FALSE(overlay->updateButton.isVisible());
    EXPECT_FALSE(overlay->updateButton.isEnabled());

    overlay->updateCheckFinished(corvane::updater::UpdateInfo());
    EXPECT_EQ(status(), utf8(u8"Vers\u00E3o mais recente instalada."));
}

// The same texts arrive from a real check and download against the loopback server.
TEST_F(SetupOverlayTest, CheckAndDownloadThroughTheCheckerReachTheCard)
{
    server->route("/corvane-version.json", {200, manifestFor("2.0.0")});
    server->route("/Setup.deb", {200, "deb!"});

    overlay->checkButton.onClick();
    EXPECT_FALSE(overlay->checkButton.isEnabled());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(status(), utf8(u8"Nova vers\u00E3o 2.0.0 dispon\u00EDvel!"));
    EXPECT_TRUE(overlay->checkButton.isEnabled());
    ASSERT_TRUE(overlay->updateButton.isVisible());

    overlay->updateButton.onClick();
    EXPECT_FALSE(overlay->updateButton.isEnabled());
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(status(), "Instalador iniciado! Feche a DAW para concluir.");
    EXPECT_TRUE(overlay->updateButton.isEnabled());
}

// A check asked for while a download runs is dropped and the card says so; the download
// goes on, and its progress and result still reach the card. An editor opened meanwhile,
// whose own check is dropped the same way, says nothing of it. The server holds the second
// half of the installer until the test lets it go, so the download is still running however
// slowly the machine builds that editor.
TEST_F(SetupOverlayTest, CheckAskedForWhileADownloadRunsSaysSoAndTheDownloadGoesOn)
{
    ASSERT_NO_FATAL_FAILURE(startHeldDownload(R"({"version":"2.0.0","linux_installer":"Setup.deb","size":131072})",
                                              std::string(131072, 'x'), 65536));
    const auto checksSoFar = server->requestsFor("/corvane-version.json");

    overlay->checkButton.onClick();
    EXPECT_EQ(status(), utf8(u8"Verifica\u00E7\u00E3o ou download j\u00E1 em andamento."));
    {
        const CorvaneAudioProcessorEditor editor(*processor, processor->apvts, *checker);
        EXPECT_EQ(editor.setupOverlay.versionLabel.getText(), "Corvane Reverb v1.0.0");
    }
    EXPECT_EQ(server->requestsFor("/corvane-version.json"), checksSoFar);

    EXPECT_TRUE(pumpUntil([this] { return status() == "Baixando: 50%"; }));
    server->release();
    ASSERT_TRUE(waitIdle());
    EXPECT_EQ(status(), "Instalador iniciado! Feche a DAW para concluir.");
    EXPECT_EQ(server->requestsFor("/corvane-version.json"), checksSoFar);
}

// A job's last message can reach the card while its thread is still ending. A check asked
// for in that moment is dropped and says so; once the thread has ended, the line shows the
// job's result again, as nothing else will replace the note. The server holds the download
// so its thread is still there when the result is delivered.
TEST_F(SetupOverlayTest, CheckDroppedAfterTheJobsLastMessageEndsOnTheJobsResult)
{
    ASSERT_NO_FATAL_FAILURE(startHeldDownload(manifestFor("2.0.0"), "deb!", 0));

    // The result arrives, and it is the last message of the job the card will hear.
    const juce::String started = "Instalador iniciado! Feche a DAW para concluir.";
    overlay->updateDownloadFinished(true, {});
    checker->removeUpdateListener(overlay.get());
    ASSERT_TRUE(checker->isThreadRunning());

    overlay->checkButton.onClick();
    EXPECT_EQ(status(), utf8(u8"Verifica\u00E7\u00E3o ou download j\u00E1 em andamento."));
    server->release();
    ASSERT_TRUE(waitIdle());
    EXPECT_TRUE(pumpUntil([&] { return status() == started; })) << status();
    EXPECT_EQ(server->requestsFor("/corvane-version.json"), 1);
}

// The new version is always reported; the download is offered only for a Linux package.
TEST_F(SetupOverlayTest, DownloadIsOfferedOnlyForALinuxPackage)
{
    const struct
    {
        const char* name;
        std::string manifest;
        bool offered;
    } rows[] = {
        {"no package", R"({"version":"2.0.0"})", false},
        {"macOS package only", R"({"version":"2.0.0","mac_url":"https://x.test/a.pkg","mac_installer":"a.pkg"})", false},
        {"Linux package", R"({"version":"2.0.0","linux_installer":"Setup.deb"})", true},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        server->route("/corvane-version.json", {200, row.manifest});
        overlay->checkButton.onClick();
        ASSERT_TRUE(waitIdle());
        EXPECT_EQ(status(), utf8(u8"Nova vers\u00E3o 2.0.0 dispon\u00EDvel!"));
        EXPECT_EQ(overlay->updateButton.isVisible(), row.offered);
    }
}

// A download request the checker drops (nothing to download) leaves the button usable.
TEST_F(SetupOverlayTest, DroppedDownloadRequestKeepsTheButtonEnabled)
{
    overlay->updateCheckFinished(found("2.0.0"));
    overlay->updateButton.onClick();
    EXPECT_TRUE(overlay->updateButton.isEnabled());
}

// Every controller number the help card names moves the parameter it names; the
// processor's map is the authority, not the other way round.
TEST_F(SetupOverlayTest, MidiHelpNamesTheControllersTheProcessorAnswersTo)
{
    const struct
    {
        int controller;
        const char* parameter;
    } map[] = {{7, "master_level"}, {14, "a_decay"}, {15, "a_pot1"}, {16, "a_pot2"}, {17, "a_wet"},
               {18, "b_decay"},     {19, "b_pot1"},  {20, "b_pot2"}, {21, "b_wet"},  {22, "a_dry"},
               {23, "b_dry"}};

    juce::String help;
    for (const auto& row : SetupOverlay::midiHelpRows)
        help << row.key << " " << row.text << "\n";

    for (const auto& row : map)
    {
        processor->apvts.getParameter(row.parameter)->setValueNotifyingHost(0.0f);
        processor->processMidiMessage(juce::MidiMessage::controllerEvent(1, row.controller, 127));
        EXPECT_GT(processor->apvts.getParameter(row.parameter)->getValue(), 0.99f) << row.parameter;
    }

    // The rows that name the engines' continuous controllers, read back as numbers.
    EXPECT_TRUE(help.contains("CC 7 Master output volume"));
    EXPECT_TRUE(help.contains("CC 14..17 Rev A decay / pot1 / pot2 / wet  |  CC 22: Rev A dry"));
    EXPECT_TRUE(help.contains("CC 18..21 Rev B decay / pot1 / pot2 / wet  |  CC 23: Rev B dry"));
    for (int cc = 102; cc <= 106; ++cc)
        EXPECT_TRUE(help.contains("CC " + juce::String(cc) + " ")) << cc;

    const std::regex ccNumber("CC ([0-9]+)");
    const auto text = help.toStdString();
    for (auto it = std::sregex_iterator(text.begin(), text.end(), ccNumber); it != std::sregex_iterator(); ++it)
    {
        const int cc = std::stoi((*it)[1].str());
        EXPECT_TRUE(cc == 7 || (cc >= 14 && cc <= 23) || (cc >= 102 && cc <= 106)) << cc;
    }
}

// The card draws without a display; the snapshot is kept in the build folder.
TEST_F(SetupOverlayTest, PaintsTheCardOverADimmedBackground)
{
    const auto image = snapshot(*overlay);
    writeSnapshot(image, "setup-overlay");
    EXPECT_TRUE(closeTo(image.getPixelAt(overlay->card.getX() + 300, overlay->card.getY() + 200),
                        CorvaneColours::ink3));
    EXPECT_TRUE(closeTo(image.getPixelAt(overlay->tableArea.getX() + 400, overlay->tableArea.getBottom() - 8),
                        CorvaneColours::lcd, 10));
}
