// A small helper for the end-to-end run of the standalone app.
//
//   probe record --to PORT,PORT --from PORT,PORT --wav FILE [--seconds S] [--signal burst|impulse]
//       Connects its two outputs to the app's inputs (--to) and the app's outputs to its two
//       inputs (--from), plays the signal and records in the same process callback, writes a
//       float WAV and prints measurements of the recording as key=value lines.
//   probe state SETTINGS_FILE
//       Prints the plug-in state XML that the standalone stored in its settings file.
//
// Plain C++ on libjack only: the run checks the app from the outside, as a user's audio setup would.

#include <jack/jack.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kChannels = 2;
// Exact digital silence this long inside a reverb tail is a lost block, not the tail.
constexpr size_t kDropoutSamples = 32;
// Room for the server's xruns during one recording; a busy machine shows up to a few dozen.
constexpr int kMaxXruns = 1024;

struct Options
{
    std::string clientName = "corvane_e2e_probe";
    std::string to[kChannels];
    std::string from[kChannels];
    std::string wavPath;
    std::string signal = "burst";
    double seconds = 2.5;
    double burstMs = 20.0;
    float amplitude = 0.5f;
    // A hang guard for the whole recording: a loaded machine runs the synchronous dummy server
    // (and so the recording) many times slower than real time without losing anything.
    int attempts = 10;
    double timeoutSeconds = 120.0;
};

// Everything the process callback touches: preallocated before activation.
struct Session
{
    jack_port_t* out[kChannels] {};
    jack_port_t* in[kChannels] {};
    std::vector<float> stimulus;                     // mono, played into both inputs
    std::vector<float> recording[kChannels];
    std::atomic<bool> armed {false};
    std::atomic<bool> done {false};
    std::atomic<uint64_t> framesSeen {0}; // audio time since activation
    std::atomic<uint64_t> startFrame {0}; // audio time of the recording's first sample
    std::atomic<int> xruns {0};
    std::array<std::atomic<uint64_t>, kMaxXruns> xrunFrames {}; // audio time each xrun was told
    size_t position = 0;
};

int process(jack_nframes_t frames, void* arg)
{
    auto& s = *static_cast<Session*>(arg);
    float* out[kChannels];
    const float* in[kChannels];
    for (int ch = 0; ch < kChannels; ++ch)
    {
        out[ch] = static_cast<float*>(jack_port_get_buffer(s.out[ch], frames));
        in[ch] = static_cast<const float*>(jack_port_get_buffer(s.in[ch], frames));
        std::memset(out[ch], 0, frames * sizeof(float));
    }
    const uint64_t cycleStart = s.framesSeen.fetch_add(frames);
    if (!s.armed.load() || s.done.load())
        return 0;
    if (s.position == 0)
        s.startFrame.store(cycleStart);

    const size_t length = s.recording[0].size();
    for (jack_nframes_t i = 0; i < frames && s.position < length; ++i, ++s.position)
    {
        const float x = s.position < s.stimulus.size() ? s.stimulus[s.position] : 0.0f;
        for (int ch = 0; ch < kChannels; ++ch)
        {
            out[ch][i] = x;
            s.recording[ch][s.position] = in[ch][i];
        }
    }
    if (s.position >= length)
        s.done.store(true);
    return 0;
}

int onXrun(void* arg)
{
    auto& s = *static_cast<Session*>(arg);
    if (!s.armed.load() || s.done.load())
        return 0;
    const int i = s.xruns.fetch_add(1);
    if (i < kMaxXruns)
        s.xrunFrames[static_cast<size_t>(i)].store(s.framesSeen.load());
    return 0;
}

bool splitPair(const std::string& text, std::string (&pair)[kChannels])
{
    const auto comma = text.find(',');
    if (comma == std::string::npos)
        return false;
    pair[0] = text.substr(0, comma);
    pair[1] = text.substr(comma + 1);
    return !pair[0].empty() && !pair[1].empty();
}

// A deterministic noise burst with short raised-cosine edges, or a single full-scale sample.
std::vector<float> makeStimulus(const Options& o, double rate)
{
    if (o.signal == "impulse")
        return {o.amplitude};
    const size_t n = static_cast<size_t>(o.burstMs * 0.001 * rate);
    const size_t edge = std::min<size_t>(n / 4, static_cast<size_t>(0.002 * rate));
    std::vector<float> v(n);
    uint32_t seed = 0x2545F491u;
    for (size_t i = 0; i < n; ++i)
    {
        seed = seed * 1664525u + 1013904223u;
        const float white = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
        float gain = 1.0f;
        if (i < edge)
            gain = 0.5f - 0.5f * std::cos(3.14159265f * static_cast<float>(i) / static_cast<float>(edge));
        else if (n - i <= edge)
            gain = 0.5f - 0.5f * std::cos(3.14159265f * static_cast<float>(n - i) / static_cast<float>(edge));
        v[i] = o.amplitude * gain * white;
    }
    return v;
}

void writeWav(const std::string& path, const std::vector<float> (&rec)[kChannels], uint32_t rate)
{
    std::ofstream f(path, std::ios::binary);
    const uint32_t frames = static_cast<uint32_t>(rec[0].size());
    const uint32_t dataBytes = frames * kChannels * 4;
    auto u32 = [&f](uint32_t v) { f.write(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [&f](uint16_t v) { f.write(reinterpret_cast<const char*>(&v), 2); };
    f.write("RIFF", 4);
    u32(36 + dataBytes);
    f.write("WAVEfmt ", 8);
    u32(16);
    u16(3); // IEEE float
    u16(kChannels);
    u32(rate);
    u32(rate * kChannels * 4);
    u16(kChannels * 4);
    u16(32);
    f.write("data", 4);
    u32(dataBytes);
    for (uint32_t i = 0; i < frames; ++i)
        for (int ch = 0; ch < kChannels; ++ch)
            f.write(reinterpret_cast<const char*>(&rec[ch][i]), 4);
}

double toDb(double rms) { return 20.0 * std::log10(std::max(rms, 1e-12)); }

// RMS of both channels together over [startMs, endMs) after the onset.
double windowRms(const std::vector<float> (&rec)[kChannels], size_t onset, double rate, double startMs, double endMs)
{
    const size_t a = std::min(rec[0].size(), onset + static_cast<size_t>(startMs * 0.001 * rate));
    const size_t b = std::min(rec[0].size(), onset + static_cast<size_t>(endMs * 0.001 * rate));
    double sum = 0.0;
    for (int ch = 0; ch < kChannels; ++ch)
        for (size_t i = a; i < b; ++i)
            sum += static_cast<double>(rec[ch][i]) * rec[ch][i];
    return b > a ? std::sqrt(sum / static_cast<double>(kChannels * (b - a))) : 0.0;
}

// How bright a window is: the level of the sample-to-sample difference (a gentle high-pass,
// +6 dB per octave) relative to the window's own level, in dB. A tail through a low-pass
// at a few hundred Hz reads far lower than an open one.
double windowBrightnessDb(
    const std::vector<float> (&rec)[kChannels], size_t onset, double rate, double startMs, double endMs)
{
    std::vector<float> diff[kChannels];
    for (int ch = 0; ch < kChannels; ++ch)
    {
        diff[ch].assign(rec[ch].size(), 0.0f);
        for (size_t i = 1; i < rec[ch].size(); ++i)
            diff[ch][i] = rec[ch][i] - rec[ch][i - 1];
    }
    return toDb(windowRms(diff, onset, rate, startMs, endMs)) - toDb(windowRms(rec, onset, rate, startMs, endMs));
}

size_t findOnset(const std::vector<float> (&rec)[kChannels])
{
    for (size_t i = 0; i < rec[0].size(); ++i)
        for (int ch = 0; ch < kChannels; ++ch)
            if (std::fabs(rec[ch][i]) > 1e-3f)
                return i;
    return rec[0].size();
}

struct ZeroRun
{
    size_t start = 0, length = 0; // in samples of the recording
};

// A drop-out shows as a run of exact zeros on both channels inside the first second of the tail.
std::vector<ZeroRun> zeroRuns(const Options& o, const std::vector<float> (&rec)[kChannels], size_t onset, double rate)
{
    const size_t n = rec[0].size();
    const size_t tailStart = std::min(n, onset + static_cast<size_t>((o.burstMs + 5.0) * 0.001 * rate));
    const size_t tailEnd = std::min(n, onset + static_cast<size_t>(1.0 * rate));
    std::vector<ZeroRun> runs;
    for (size_t i = tailStart; i < tailEnd; ++i)
    {
        if (rec[0][i] != 0.0f || rec[1][i] != 0.0f)
            continue;
        if (runs.empty() || runs.back().start + runs.back().length != i)
            runs.push_back({i, 0});
        ++runs.back().length;
    }
    return runs;
}

size_t longestZeroRun(const Options& o, const std::vector<float> (&rec)[kChannels], size_t onset, double rate)
{
    size_t longest = 0;
    for (const auto& run : zeroRuns(o, rec, onset, rate))
        longest = std::max(longest, run.length);
    return longest;
}

// Whether the server told of an xrun while the gap was recorded, give or take the margin (in frames).
bool xrunDuring(const Session& s, const ZeroRun& gap, uint64_t margin)
{
    const uint64_t first = s.startFrame.load() + gap.start, last = first + gap.length;
    const int told = std::min(s.xruns.load(), kMaxXruns);
    for (int i = 0; i < told; ++i)
    {
        const uint64_t at = s.xrunFrames[static_cast<size_t>(i)].load();
        if (at + margin >= first && at <= last + margin)
            return true;
    }
    return false;
}

void report(const Options& o, const Session& s, double rate, int attempts)
{
    const auto& rec = s.recording;
    const size_t n = rec[0].size();
    bool finite = true;
    double peak = 0.0;
    for (size_t i = 0; i < n; ++i)
        for (int ch = 0; ch < kChannels; ++ch)
        {
            finite = finite && std::isfinite(rec[ch][i]);
            peak = std::max(peak, static_cast<double>(std::fabs(rec[ch][i])));
        }
    const size_t onset = findOnset(rec);

    std::printf("rate=%.0f\nframes=%zu\nattempts=%d\nxruns=%d\nfinite=%d\npeak=%.6f\n", rate, n, attempts,
        s.xruns.load(), finite ? 1 : 0, peak);
    if (onset == n)
    {
        std::printf("onset_ms=-1\n");
        return;
    }
    std::printf("onset_ms=%.3f\n", 1000.0 * static_cast<double>(onset) / rate);

    // Level over consecutive windows after the onset: the direct sound, then the tail.
    const double edges[] = {0, 50, 100, 200, 400, 700, 1000, 1500, 2000};
    for (size_t w = 0; w + 1 < std::size(edges); ++w)
        std::printf("db_%g_%g=%.2f\n", edges[w], edges[w + 1], toDb(windowRms(rec, onset, rate, edges[w], edges[w + 1])));
    std::printf("db_tail=%.2f\n", toDb(windowRms(rec, onset, rate, 100, 700)));
    std::printf("brightness_tail=%.2f\n", windowBrightnessDb(rec, onset, rate, 100, 700));

    std::printf("longest_zero_run=%zu\n", longestZeroRun(o, rec, onset, rate));
}

int record(const Options& o)
{
    jack_status_t status {};
    jack_client_t* client = jack_client_open(o.clientName.c_str(), JackNoStartServer, &status);
    if (client == nullptr)
    {
        std::fprintf(stderr, "probe: cannot reach the JACK server (status 0x%x)\n", static_cast<unsigned>(status));
        return 2;
    }

    Session s;
    const double rate = jack_get_sample_rate(client);
    s.stimulus = makeStimulus(o, rate);
    for (int ch = 0; ch < kChannels; ++ch)
    {
        const std::string n = std::to_string(ch + 1);
        s.out[ch] = jack_port_register(client, ("out_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
        s.in[ch] = jack_port_register(client, ("in_" + n).c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
        s.recording[ch].assign(static_cast<size_t>(o.seconds * rate), 0.0f);
    }
    jack_set_process_callback(client, process, &s);
    jack_set_xrun_callback(client, onXrun, &s);
    if (jack_activate(client) != 0)
    {
        std::fprintf(stderr, "probe: cannot activate the JACK client\n");
        jack_client_close(client);
        return 2;
    }

    for (int ch = 0; ch < kChannels; ++ch)
    {
        const int a = jack_connect(client, jack_port_name(s.out[ch]), o.to[ch].c_str());
        const int b = jack_connect(client, o.from[ch].c_str(), jack_port_name(s.in[ch]));
        if (a != 0 || b != 0)
        {
            std::fprintf(stderr, "probe: cannot connect to %s / %s\n", o.to[ch].c_str(), o.from[ch].c_str());
            jack_client_close(client);
            return 2;
        }
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(o.timeoutSeconds);
    // Waits until the server has run this much audio through the callback (the app's reverb
    // decays in audio time, which a busy machine stretches), or the deadline passes.
    auto waitAudio = [&](double seconds)
    {
        const uint64_t until = s.framesSeen.load() + static_cast<uint64_t>(seconds * rate);
        while (s.framesSeen.load() < until && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
    };
    int attempt = 1;
    for (;; ++attempt)
    {
        // Let the connections settle and any earlier sound die away before playing.
        waitAudio(attempt == 1 ? 0.3 : 1.0);
        s.position = 0;
        s.xruns.store(0);
        s.done.store(false);
        s.armed.store(true);
        while (!s.done.load() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        s.armed.store(false);
        if (!s.done.load())
        {
            std::fprintf(stderr, "probe: timed out waiting for the recording\n");
            jack_client_close(client);
            return 3;
        }
        // A gap is recorded again only when the server told of an xrun while it was recorded: the
        // server itself ran late. It tells of xruns in nearly every recording here, so one elsewhere
        // explains nothing: a gap without an xrun of its own is the app's and is reported at once,
        // as is a gap that every attempt shows. The margin allows for the notice arriving a period
        // or so after the xrun.
        const uint64_t margin = 2 * static_cast<uint64_t>(jack_get_buffer_size(client));
        size_t gaps = 0, unexplained = 0;
        for (const auto& run : zeroRuns(o, s.recording, findOnset(s.recording), rate))
        {
            if (run.length < kDropoutSamples)
                continue;
            ++gaps;
            if (xrunDuring(s, run, margin))
                continue;
            ++unexplained;
            std::fprintf(stderr, "probe: a %zu-sample gap at %.1f ms of attempt %d with no server xrun during it\n",
                run.length, 1000.0 * static_cast<double>(run.start) / rate, attempt);
        }
        if (gaps == 0 || unexplained > 0 || attempt >= o.attempts)
            break;
        std::fprintf(stderr, "probe: %zu gap(s) during server xruns in attempt %d (%d xrun(s)), recording again\n",
            gaps, attempt, s.xruns.load());
    }
    jack_deactivate(client);
    jack_client_close(client);

    writeWav(o.wavPath, s.recording, static_cast<uint32_t>(rate));
    report(o, s, rate, attempt);
    return 0;
}

// The standalone stores the plug-in state as a memory block in JUCE's own base-64 form
// ("<size>.<chars>", 6 bits per character, least significant bit first) holding
// a magic number, a length and the state XML.
int printState(const std::string& settingsPath)
{
    std::ifstream f(settingsPath);
    std::stringstream ss;
    ss << f.rdbuf();
    const std::string text = ss.str();
    const std::string key = "name=\"filterState\" val=\"";
    const auto start = text.find(key);
    if (start == std::string::npos)
    {
        std::fprintf(stderr, "probe: no filterState in %s\n", settingsPath.c_str());
        return 1;
    }
    const auto valueStart = start + key.size();
    const std::string value = text.substr(valueStart, text.find('"', valueStart) - valueStart);
    const auto dot = value.find('.');
    if (dot == std::string::npos)
        return 1;
    const size_t size = std::strtoul(value.substr(0, dot).c_str(), nullptr, 10);
    if (size < 9 || size > (1u << 24))
        return 1;

    static const std::string alphabet = ".ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+";
    std::vector<unsigned char> data(size, 0);
    size_t bit = 0;
    for (size_t i = dot + 1; i < value.size(); ++i)
    {
        const auto v = alphabet.find(value[i]);
        if (v == std::string::npos)
            continue;
        for (int b = 0; b < 6; ++b, ++bit)
            if (bit / 8 < size && ((v >> b) & 1u) != 0)
                data[bit / 8] |= static_cast<unsigned char>(1u << (bit % 8));
    }
    const uint32_t magic = data[0] | (data[1] << 8) | (data[2] << 16) | (static_cast<uint32_t>(data[3]) << 24);
    if (magic != 0x21324356u)
    {
        std::fprintf(stderr, "probe: filterState is not an XML state\n");
        return 1;
    }
    const std::string xml(reinterpret_cast<const char*>(data.data()) + 8, size - 9);
    std::printf("%s\n", xml.c_str());
    return 0;
}

int usage()
{
    std::fprintf(stderr, "usage: probe record --to P1,P2 --from P1,P2 --wav FILE [--seconds S] [--signal burst|impulse]\n"
                         "                    [--burst-ms MS] [--amplitude A] [--client NAME]\n"
                         "       probe state SETTINGS_FILE\n");
    return 64;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::strcmp(argv[1], "state") == 0)
        return printState(argv[2]);
    if (argc < 2 || std::strcmp(argv[1], "record") != 0)
        return usage();

    Options o;
    for (int i = 2; i + 1 < argc; i += 2)
    {
        const std::string key = argv[i], value = argv[i + 1];
        if (key == "--to" && splitPair(value, o.to)) continue;
        if (key == "--from" && splitPair(value, o.from)) continue;
        if (key == "--wav") { o.wavPath = value; continue; }
        if (key == "--seconds") { o.seconds = std::atof(value.c_str()); continue; }
        if (key == "--signal") { o.signal = value; continue; }
        if (key == "--burst-ms") { o.burstMs = std::atof(value.c_str()); continue; }
        if (key == "--amplitude") { o.amplitude = static_cast<float>(std::atof(value.c_str())); continue; }
        if (key == "--client") { o.clientName = value; continue; }
        return usage();
    }
    if (o.to[0].empty() || o.from[0].empty() || o.wavPath.empty() || !(o.seconds > 0.1 && o.seconds < 30.0)
        || (o.signal != "burst" && o.signal != "impulse") || !(o.burstMs > 0.5 && o.burstMs < 1000.0))
        return usage();
    return record(o);
}
