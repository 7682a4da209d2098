#pragma once

#include <QByteArray>

#include <atomic>
#include <thread>
#include <vector>

// A crowd of strangers: connections to a local server from the loopback addresses
// 127.0.0.<first> onwards, a number from each, that send their greeting (a Connect call, or
// nothing) and then hold the connection without ever logging in; one the server closes is opened
// again at once. Runs on a thread of its own from start() until stop() or the object goes.
class Crowd
{
public:
    Crowd(quint16 port, int addresses, int perAddress, QByteArray greeting, int first = 2);
    ~Crowd();
    Crowd(const Crowd &) = delete;
    Crowd &operator=(const Crowd &) = delete;

    void start();
    void stop();
    // Connections open (connected and greeted) right now.
    int open() const { return m_open.load(); }
    // Connections the server closed (and the crowd opened again) so far.
    int closedByServer() const { return m_closed.load(); }
    // Waits until at least count connections are open; false after timeoutMs.
    bool waitOpen(int count, int timeoutMs) const;

    // The Connect call of the RPC wire, as a greeting.
    static QByteArray connectFrame();
    // Raises the open-file limit of this process to the hard limit (a crowd needs many).
    static void raiseFileLimit();

private:
    struct Member
    {
        int fd = -1;
        int address = 0; // 0-based index of the address
        bool connecting = false;
        int sent = 0;
    };

    void run();
    void openMember(Member &member);
    void closeMember(Member &member);

    quint16 m_port;
    int m_addresses;
    int m_perAddress;
    QByteArray m_greeting;
    int m_first;
    std::vector<Member> m_members;
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_open{0};
    std::atomic<int> m_closed{0};
};
