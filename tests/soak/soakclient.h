#pragma once

#include <QHash>
#include <QMutex>
#include <QString>

#include <atomic>

// What the clients of a soak share: the server's current port, and the writes the server
// acknowledged, so the checks can tell a lost write from one cut off by a kill.
struct SoakLedger
{
    enum class State { Present, Deleted, Uncertain };

    std::atomic<quint16> port{0};
    std::atomic<bool> stop{false};
    std::atomic<qint64> ok{0};       // calls answered true
    std::atomic<qint64> refused{0};  // calls answered false (expected refusals)
    std::atomic<qint64> cut{0};      // calls cut off by a kill or a restart
    std::atomic<qint64> writes{0};   // acknowledged writes
    std::atomic<qint64> bad{0};      // bad documents sent, each to be refused
    std::atomic<qint64> badTaken{0}; // bad documents answered true: a fault

    QMutex mutex;
    QHash<QString, int> receiptLines; // acknowledged receipt -> its line count
    QHash<QString, int> receiptOwner; // acknowledged receipt -> the client that stored it
    QHash<QString, State> receipts;   // receipt number -> what the clients know of it
    QHash<QString, State> payments;   // payment number -> what the clients know of it

    void note(QHash<QString, State> &table, const QString &number, State state)
    {
        QMutexLocker lock(&mutex);
        table[number] = state;
    }

    void noteReceipt(const QString &number, int owner, int lines)
    {
        QMutexLocker lock(&mutex);
        receipts[number] = State::Present;
        receiptLines[number] = lines;
        receiptOwner[number] = owner;
    }

    // A deleted receipt's number is free again: another client may have stored a new receipt
    // under it, and had that acknowledged, before this deletion's answer came back.
    void noteReceiptDeleted(const QString &number, int owner)
    {
        QMutexLocker lock(&mutex);
        if (receiptOwner.value(number) == owner)
            receipts[number] = State::Deleted;
    }
};

// One client: connects (again after every kill), logs in as "system" and runs a random mix of
// reads and writes until the ledger says stop.
void runSoakClient(int index, SoakLedger &ledger, quint32 seed);
