#pragma once

#include <QString>
#include <QStringList>

namespace Client {

// The client's process-wide state: the settings of the settings file and the values that the
// screens share for the whole run (session, rights, base unit, system information, lookup cache,
// dialog templates). One instance per process, used on the main thread only.
struct ClientState
{
    // Settings, in the order in which the settings file holds them.
    QString lastUser;
    QString remoteComputer = QStringLiteral("127.0.0.1");
    QString skinPath = QStringLiteral("skins/green/");
    QString defaultStorge;
    bool showStock = false;
    bool hintPrice = false;
    bool scpfcwts = false;
    bool autoCustumer = false;
    bool customNumber = false;
    bool customOrder = false;
    bool updateQuote = false;
    bool checkDate = false;
    int socketConnect = 0; // 0: RPC server ("单机模式(RPC)"), 1: web service ("网络模式(HTTP)")
    int remotePort = 211; // kept in the file, used by nothing
    int queryDay = 1;
    int finished = 1000;
    bool productButton = false;
    bool checkFinished = true;
    // Key text of the request envelope when it differs from the built-in one (written back only
    // then; empty: the built-in key).
    QString envelopeKey;

    // Program and log.
    QString exeName;     // full path of the program
    QStringList logList; // unhandled error texts, written to the log file at exit

    // Session, set by the login.
    QString sessionToken;
    QString userAuthority;
    bool priceRight = false;
    bool loginOK = false;
    // The warning that system still has its initial password, shown once per run (not again at
    // each new login after a lost connection).
    bool initialPasswordWarned = false;

    // Weight unit, set when the main window is first shown.
    QString baseUnit = QStringLiteral("克");
    bool gramIsBase = true;

    int pageSize = 24;
    int baudRate = 9600;

    QString sysInfo;     // parameter document of the company settings
    QString lookupCache; // parameter document of cached distinct-value lists
    QString lastCustomer;

    // The last document each entry dialog closed with, to prefill the next new record.
    QString materielTemplate;
    QString semifinishedTemplate;
    QString finishedTemplate;
    QString productionTemplate;
    QString deliveryTemplate;
    QString quoteTemplate;

    // Choices of the all-material picker.
    bool materielPickRaw = false;
    bool materielPickFinished = false;

    QString lastDir; // folder last chosen in the folder picker
};

// The one state of the process.
ClientState &clientState();

// Puts every value back to its start value (program start, and tests).
void resetClientState();

} // namespace Client
