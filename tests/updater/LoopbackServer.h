/*
 * Serves canned HTTP replies from a loopback listener on a kernel-chosen port, so tests can drive
 * a client against scripted server behaviour. The constructor binds the listener and starts one
 * worker thread running serve(), which polls for connections and hands each to handle(), one at a
 * time. handle() reads the request head, records it, copies the Reply routed for its path and
 * sends it with whatever cut, drip, hold or stall that Reply asks for. Routes, the request log and
 * the stopping and released flags share one mutex, and the condition variable wake lets the
 * destructor and release() end every wait in the worker early.
 */
#pragma once

// A tiny HTTP/1.1 server on 127.0.0.1 that serves canned replies, one connection at a
// time, each closed after its reply. Nothing here reaches beyond the loopback address.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class LoopbackServer
{
public:
    // One canned answer: the constructor covers status, body and extra headers, and the other
    // fields shape how the bytes go out. handle() picks the body path in this order:
    // holdAfterBodyBytes when it is 0 or more, else all at once when dripBytes is 0, else dripped.
    struct Reply
    {
        Reply() = default;
        Reply(int s, std::string b, std::vector<std::string> h = {})
            : status(s), body(std::move(b)), headers(std::move(h))
        {
        }

        int status = 200;
        std::string body;
        std::vector<std::string> headers; // extra header lines, without CR LF
        bool sendContentLength = true;
        // -1 sends the whole body. Content-Length still announces the whole body, so with a body
        // of 200000 bytes and 70000 here the client is promised 200000 and gets 70000.
        long bodyBytesToSend = -1;        // fewer than the body: the connection is cut there
        bool stallBeforeReply = false;    // never answers until the server stops
        bool stallAfterBody = false;      // keeps the connection open after the bytes sent
        // For example, 10 bytes every 50 ms is 200 bytes per second, and even the first piece
        // waits one interval.
        size_t dripBytes = 0;             // when set, the body goes out this many bytes at a time,
        int dripIntervalMs = 0;           // one piece per interval
        // -1 turns holding off; a value past bodyBytes is clamped to it.
        long holdAfterBodyBytes = -1;     // sends this many body bytes, then the rest after release()
    };

    // Port 0 lets the kernel pick a free port, and getsockname reads it back into portNumber. The
    // worker starts last, because serve() uses listener and the tests use portNumber as soon as
    // the constructor returns.
    LoopbackServer()
    {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = 0;
        ::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener, 16);
        socklen_t length = sizeof address;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length);
        portNumber = ntohs(address.sin_port);
        worker = std::thread([this] { serve(); });
    }

    // Sets stopping under the lock and wakes every wait, so the worker leaves a held, dripped or
    // stalled reply. It then joins the worker before closing the listener that serve() polls. When
    // idle, serve() notices within its 20 ms poll.
    ~LoopbackServer()
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            stopping = true;
        }
        wake.notify_all();
        worker.join();
        ::close(listener);
    }

    int port() const { return portNumber; }
    // The plain-http base address a test hands to the checker.
    std::string base() const { return "http://127.0.0.1:" + std::to_string(portNumber); }

    // Replaces any earlier reply for the path. handle() copies the Reply for each request, so a
    // route changed mid-test applies from the next request on.
    void route(const std::string& path, Reply reply)
    {
        std::lock_guard<std::mutex> g(mutex);
        routes[path] = std::move(reply);
    }

    // Lets a reply held by holdAfterBodyBytes go on, and every later one too. A test holds a
    // transfer this way for as long as it needs, however slowly the machine runs.
    void release()
    {
        {
            std::lock_guard<std::mutex> g(mutex);
            released = true;
        }
        wake.notify_all();
    }

    // Compares with the raw request target, so a query string would have to match too.
    int requestsFor(const std::string& path) const
    {
        std::lock_guard<std::mutex> g(mutex);
        int n = 0;
        for (const auto& r : requests)
            n += r.path == path ? 1 : 0;
        return n;
    }

    int requestCount() const
    {
        std::lock_guard<std::mutex> g(mutex);
        return static_cast<int>(requests.size());
    }

    // The text read up to the blank line, plus any bytes that came in the same recv; empty before
    // any request.
    std::string lastRequestHead() const
    {
        std::lock_guard<std::mutex> g(mutex);
        return requests.empty() ? std::string() : requests.back().head;
    }

    // Waits until a request for the path has arrived (bounded).
    bool waitForRequest(const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds(10)) const
    {
        // Polls every 5 ms, since nothing signals wake when a request is recorded.
        const auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end)
        {
            if (requestsFor(path) > 0)
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return false;
    }

    // A port on 127.0.0.1 where nothing listens.
    static int closedPort()
    {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
        socklen_t length = sizeof address;
        ::getsockname(s, reinterpret_cast<sockaddr*>(&address), &length);
        ::close(s);
        return ntohs(address.sin_port);
    }

private:
    struct Request
    {
        std::string path;
        std::string head;
    };

    // Connections are handled one after another on this thread, so a stalled or held reply keeps
    // any later connection waiting until it ends or the server stops.
    void serve()
    {
        for (;;)
        {
            {
                std::lock_guard<std::mutex> g(mutex);
                if (stopping)
                    return;
            }
            pollfd p { listener, POLLIN, 0 };
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            handle(client);
            ::close(client);
        }
    }

    void handle(int client)
    {
        // The 2 s receive timeout keeps a client that never finishes its head from holding the
        // worker. On timeout or close, recv returns 0 or less and the connection is dropped
        // without being recorded or answered.
        timeval timeout { 2, 0 };
        ::setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
        std::string head;
        char chunk[2048];
        // Reads until the blank line that ends the head, or until 16384 bytes have come in,
        // whichever is first.
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 16384)
        {
            const auto n = ::recv(client, chunk, sizeof chunk, 0);
            if (n <= 0)
                return;
            head.append(chunk, static_cast<size_t>(n));
        }

        // The path is the text between the first two spaces: "GET /a.json HTTP/1.1" gives
        // "/a.json".
        const auto firstSpace = head.find(' ');
        const auto secondSpace = head.find(' ', firstSpace + 1);
        const auto path = head.substr(firstSpace + 1, secondSpace - firstSpace - 1);

        // The Reply is copied out under the lock so sending happens without holding it. An unknown
        // path gets 404 with the body "not found".
        Reply reply;
        {
            std::lock_guard<std::mutex> g(mutex);
            // Recorded before any byte of the reply goes out, so waitForRequest succeeds even
            // while the reply stalls.
            requests.push_back({ path, head });
            auto it = routes.find(path);
            if (it != routes.end())
                reply = it->second;
            else
                reply.status = 404, reply.body = "not found";
        }

        // Not even the status line is sent.
        if (reply.stallBeforeReply)
            return stall(client);

        // The reason phrase is the same for every status.
        std::string out = "HTTP/1.1 " + std::to_string(reply.status) + " Canned\r\n";
        if (reply.sendContentLength)
            out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
        for (const auto& h : reply.headers)
            out += h + "\r\n";
        out += "Connection: close\r\n\r\n";
        const auto bodyBytes = reply.bodyBytesToSend < 0 ? reply.body.size()
                                                         : static_cast<size_t>(reply.bodyBytesToSend);
        // Sends the head and the first heldAt body bytes, then waits until release() or stop.
        // released is never reset, so later held replies go straight through.
        if (reply.holdAfterBodyBytes >= 0)
        {
            const auto heldAt = std::min(bodyBytes, static_cast<size_t>(reply.holdAfterBodyBytes));
            if (!sendAll(client, out + reply.body.substr(0, heldAt)))
                return;
            {
                std::unique_lock<std::mutex> g(mutex);
                wake.wait(g, [this] { return released || stopping; });
                if (stopping)
                    return;
            }
            if (!sendAll(client, reply.body.substr(heldAt, bodyBytes - heldAt)))
                return;
        }
        else if (reply.dripBytes == 0)
        {
            // Head and body go out in one sendAll call.
            out += reply.body.substr(0, bodyBytes);
            sendAll(client, out);
        }
        else if (sendAll(client, out))
        {
            // Each piece waits one interval first, and only stopping ends the wait early. For
            // example, 50000 bytes at 2500 every 100 ms makes 20 pieces and about 2 s.
            for (size_t sent = 0; sent < bodyBytes; sent += reply.dripBytes)
            {
                {
                    std::unique_lock<std::mutex> g(mutex);
                    if (wake.wait_for(g, std::chrono::milliseconds(reply.dripIntervalMs), [this] { return stopping; }))
                        return;
                }
                if (!sendAll(client, reply.body.substr(sent, std::min(reply.dripBytes, bodyBytes - sent))))
                    return; // the client hung up
            }
        }

        // Runs after any of the three body paths that sent everything, keeping the connection open
        // past the last byte.
        if (reply.stallAfterBody)
            stall(client);
    }

    // Loops because send may take only part of the data. MSG_NOSIGNAL turns a client that hung up
    // into an error return instead of a SIGPIPE that would end the test process.
    static bool sendAll(int client, const std::string& data)
    {
        size_t sent = 0;
        while (sent < data.size())
        {
            const auto n = ::send(client, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += static_cast<size_t>(n);
        }
        return true;
    }

    // Holds the connection open until the client hangs up or the server stops, at most 30 s.
    void stall(int client)
    {
        // Waits on wake in 20 ms slices so a stop is seen quickly. Between slices, a readable
        // socket whose recv gives 0 or an error means the client has closed. Any bytes the client
        // sends are read one at a time and thrown away.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < end)
        {
            {
                std::unique_lock<std::mutex> g(mutex);
                if (wake.wait_for(g, std::chrono::milliseconds(20), [this] { return stopping; }))
                    return;
            }
            pollfd p { client, POLLIN, 0 };
            char byte = 0;
            if (::poll(&p, 1, 0) > 0 && ::recv(client, &byte, 1, MSG_DONTWAIT) <= 0)
                return;
        }
    }

    int listener = -1;
    int portNumber = 0;
    // Mutable so the const query methods can lock it.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool stopping = false;
    // Set by release() and never cleared.
    bool released = false;
    std::map<std::string, Reply> routes;
    std::vector<Request> requests;
    std::thread worker;
};
