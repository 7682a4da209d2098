#include "clientmodel.h"

#include "callwait.h"
#include "clientapp.h"
#include "clientstate.h"
#include "clientutil.h"
#include "datasetmodel.h"
#include "envelope.h"
#include "messages.h"
#include "numbertext.h"
#include "paramdoc.h"
#include "protocol.h"
#include "rpcclient.h"
#include "soapclient.h"
#include "transport.h"
#include "transporterror.h"

#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

using namespace Common;
using namespace Rpc;

namespace Client {

namespace {

ClientModel::PrintHandler &printHandler()
{
    static ClientModel::PrintHandler handler;
    return handler;
}

int mode()
{
    return clientState().socketConnect;
}

// Runs a call; a failure drops the cached web service interface and answers its text (never
// empty). lost, when given, tells whether the call failed because the server of mode 0 could not
// be reached or the connection broke (rather than the server answering with an error).
template <typename Call> bool guarded(Call call, QString *failure, bool *lost = nullptr)
{
    if (lost)
        *lost = false;
    try {
        return call();
    } catch (const RpcError &error) {
        Transport::dropWebService();
        if (lost)
            *lost = !error.stopped() && error.code() == 0 && !Transport::rpc().isConnected();
        if (failure)
            *failure = error.stopped() ? CallWait::stoppedText() : error.message();
    } catch (const std::exception &error) {
        Transport::dropWebService();
        if (failure)
            *failure = QString::fromUtf8(error.what());
    }
    if (failure && failure->isEmpty())
        *failure = QStringLiteral("与服务端通讯失败");
    return false;
}

// Connects in mode 0 (waiting with the progress dialog) and makes sure the session is still the
// logged-in one: after a lost session the user logs in again before anything is sent.
void prepareRpcCall()
{
    {
        CallWait::Scope connecting(QStringLiteral("正在连接服务端..."));
        Transport::ensureRpcConnected();
    }
    Transport::checkSession();
}

// Runs a call of mode 0 on the shared connection, connecting first when the link is gone. The
// server closes a connection that has not logged in after a short deadline, which may pass while
// the call is on its way: a call of such a connection that finds it closed is sent once more on
// a new connection (before a login the server only lists the account names and checks logins).
template <typename Call> auto rpcCall(Call call)
{
    prepareRpcCall();
    const bool loggedIn = Transport::loggedIn();
    try {
        CallWait::Scope waiting;
        return call(Transport::rpc());
    } catch (const RpcError &error) {
        if (loggedIn || error.stopped() || error.code() != 0 || Transport::rpc().isConnected())
            throw;
    }
    prepareRpcCall();
    CallWait::Scope waiting;
    return call(Transport::rpc());
}

// Whether a call can go on the connection of mode 0 as it is: open, and its session logged in.
bool canSendAsync()
{
    return mode() == 0 && Transport::loggedIn() && !Transport::sessionLost()
           && Transport::rpc().checkConnection();
}

// Unpacks the answer of an asynchronous call as the waiting calls do: the reply of a true result,
// or the text of the refusal or of the failure.
bool asyncAnswer(const RpcClient::AsyncResult &result, QString &reply)
{
    if (result.error) {
        reply = result.error->message();
    } else if (!result.ok) {
        reply = result.text;
        // The next call, sent waiting, logs in again as after a server restart.
        if (reply == Protocol::SessionLostText)
            Transport::loseSession();
    } else {
        try {
            reply = Envelope::unpack(result.text);
            return true;
        } catch (const std::exception &error) {
            reply = QString::fromUtf8(error.what());
        }
    }
    if (reply.isEmpty() && (result.error || result.ok))
        reply = QStringLiteral("与服务端通讯失败");
    return false;
}

// Sends a call (send takes the answer's text in and out). When the server answers that it no
// longer knows the session or its token, the session is lost as after a server restart: the
// user logs in again and the call, which the server did not run, goes once more. A declined
// login throws TransportError(Transport::sessionLostText()).
template <typename Send> bool sendInSession(const Send &send, QString &answer)
{
    const QString given = answer;
    if (send(answer))
        return true;
    if (answer != Protocol::SessionLostText)
        return false;
    Transport::loseSession();
    Transport::checkSession();
    answer = given;
    return send(answer);
}

std::shared_ptr<SoapClient> webServiceOrThrow()
{
    QString failure;
    std::shared_ptr<SoapClient> service = Transport::webService(&failure);
    if (!service)
        throw TransportError(failure);
    return service;
}

// A name that stays inside the cache folder: one component, no separators, not "." or "..".
bool isPlainFileName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

QString storedName(const QString &folder, const QString &fileName)
{
    return folder.isEmpty() ? fileName : folder + QLatin1Char('/') + fileName;
}

} // namespace

ClientModel::ClientModel()
    : m_dataSet(std::make_unique<DataSetModel>())
{}

ClientModel::~ClientModel() = default;

void ClientModel::connect()
{
    if (mode() != 0)
        return;
    QString failure;
    const bool ok = guarded(
        [] {
            CallWait::Scope connecting(QStringLiteral("正在连接服务端..."));
            Transport::ensureRpcConnected();
            return true;
        },
        &failure);
    if (!ok)
        ClientApp::appendLog(failure);
}

void ClientModel::disconnect()
{
    if (mode() == 0)
        Transport::closeRpc();
}

bool ClientModel::connected() const
{
    switch (mode()) {
    case 0:
        return Transport::rpc().isConnected();
    case 1:
        return true;
    default:
        return false;
    }
}

void ClientModel::setComputer(const QString &host)
{
    if (mode() == 0)
        Transport::setRpcHost(host);
}

bool ClientModel::process(const QString &params, QString &reply)
{
    if (mode() != 0 && mode() != 1)
        return false;
    QString failure;
    const bool ok = guarded(
        [&] {
            const QString packed = Envelope::pack(params);
            QString answer = reply;
            const bool result = sendInSession(
                [&](QString &text) {
                    if (mode() == 0)
                        return rpcCall([&](RpcClient &rpc) { return rpc.process(packed, text); });
                    Transport::checkSession();
                    CallWait::Scope waiting;
                    return webServiceOrThrow()->process(clientState().sessionToken, packed, text);
                },
                answer);
            reply = result ? Envelope::unpack(answer) : answer;
            return result;
        },
        &failure,
        &m_serverLost);
    if (!ok && !failure.isEmpty())
        reply = failure;
    return ok;
}

bool ClientModel::request(const QString &params, QString &data)
{
    if (mode() != 0 && mode() != 1) {
        Messages::plain(nullptr, QString());
        return false;
    }
    bool refused = false;
    QString answer;
    const bool ok = guarded(
        [&] {
            const QString packed = Envelope::pack(params);
            const bool result = sendInSession(
                [&](QString &text) {
                    if (mode() == 0)
                        return rpcCall([&](RpcClient &rpc) { return rpc.request(packed, text); });
                    Transport::checkSession();
                    CallWait::Scope waiting;
                    return webServiceOrThrow()->request(clientState().sessionToken, packed, text);
                },
                answer);
            if (!result) {
                refused = true;
                return false;
            }
            answer = Envelope::unpack(answer);
            return true;
        },
        nullptr,
        &m_serverLost);
    if (refused)
        Messages::plain(nullptr, answer);
    if (ok)
        data = answer;
    return ok;
}

void ClientModel::processAsync(const QString &params, Completion done)
{
    if (!canSendAsync()) {
        QString reply;
        const bool ok = process(params, reply);
        done(ok, reply);
        return;
    }
    Transport::rpc().processAsync(Envelope::pack(params),
                                  [done = std::move(done)](const RpcClient::AsyncResult &result) {
                                      QString reply;
                                      const bool ok = asyncAnswer(result, reply);
                                      done(ok, reply);
                                  });
}

void ClientModel::requestAsync(const QString &params, Completion done)
{
    if (!canSendAsync()) {
        QString data;
        const bool ok = request(params, data);
        done(ok, data);
        return;
    }
    Transport::rpc().requestAsync(Envelope::pack(params),
                                  [done = std::move(done)](const RpcClient::AsyncResult &result) {
                                      QString data;
                                      const bool ok = asyncAnswer(result, data);
                                      if (!ok && !result.error && !result.ok)
                                          Messages::plain(nullptr, data);
                                      done(ok, data);
                                  });
}

bool ClientModel::requestInto(const QString &params, DataSetModel &dataSet)
{
    // An answer of a few thousand rows and more: once it is read, its text and the rows it
    // replaced are given back.
    constexpr qsizetype LongAnswer = 1 << 20;
    qsizetype length = 0;
    bool ok = false;
    {
        QString data;
        ok = request(params, data) && dataSet.loadXml(data);
        length = data.size();
    }
    if (length >= LongAnswer)
        ClientUtil::releaseFreedMemory();
    return ok;
}

bool ClientModel::requestPage(const QString &params,
                              DataSetModel &dataSet,
                              int &recordCount,
                              bool *countExact)
{
    QString data;
    if (!request(params, data))
        return false;
    if (countExact)
        *countExact = true;
    if (ParamDoc::hasParam(data, Protocol::Element::PageRows)) {
        recordCount
            = NumberText::toIntDef(ParamDoc::getParam(data, Protocol::Element::RecordCount), 0);
        if (countExact)
            *countExact = ParamDoc::getParam(data, Protocol::Element::RecordCountExact)
                          != QStringLiteral("False");
        return dataSet.loadXml(ParamDoc::getParam(data, Protocol::Element::PageRows));
    }
    // A reply without paging (the server's no-permission packet) is the whole list.
    if (!dataSet.loadXml(data))
        return false;
    recordCount = dataSet.recordCount();
    return true;
}

QString ClientModel::getAttachment(const QString &folder, const QString &fileName)
{
    if (!isPlainFileName(fileName) || (mode() != 0 && mode() != 1))
        return {};
    if (!Transport::ensureCacheFolder())
        return {};
    const QString cachePath = Transport::cacheFolder() + fileName;
    if (QFileInfo(cachePath).exists() || QFileInfo(cachePath).isSymLink())
        QFile::remove(cachePath);
    const QString name = storedName(folder, fileName);
    QByteArray bytes;
    const bool ok = guarded(
        [&] {
            if (mode() == 0)
                return rpcCall([&](RpcClient &rpc) { return rpc.getAttachment(name, bytes); });
            CallWait::Scope waiting;
            return webServiceOrThrow()->getAttachment(name, bytes, clientState().sessionToken);
        },
        nullptr);
    if (!ok)
        return {};
    QSaveFile file(cachePath);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {};
    return cachePath;
}

bool ClientModel::sendAttachment(const QString &folder, const QString &localFile)
{
    const QFileInfo info(localFile);
    if (!info.isFile() || info.size() > Protocol::MaxAttachmentBytes
        || (mode() != 0 && mode() != 1))
        return false;
    QFile file(localFile);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    file.close();
    const QString name = storedName(folder, info.fileName());
    return guarded(
        [&] {
            if (mode() == 0)
                return rpcCall([&](RpcClient &rpc) { return rpc.sendAttachment(name, bytes); });
            CallWait::Scope waiting;
            return webServiceOrThrow()->sendAttachment(name, bytes, clientState().sessionToken);
        },
        nullptr);
}

bool ClientModel::getFieldValues(const QString &params, const QString &fieldName, QStringList &list)
{
    if (!requestInto(params, *m_dataSet))
        return false;
    const int field = m_dataSet->fieldIndex(fieldName);
    if (field < 0 || m_dataSet->recordCount() == 0)
        return false;
    for (int row = 0; row < m_dataSet->recordCount(); ++row) {
        const QVariant value = m_dataSet->value(row, field);
        if (value.isNull())
            continue;
        const QString text = ParamDoc::valueText(value);
        if (!list.contains(text))
            list.append(text);
    }
    return true;
}

bool ClientModel::getRecordParams(const QString &params, QString &row)
{
    if (!requestInto(params, *m_dataSet) || m_dataSet->recordCount() == 0)
        return false;
    for (int field = 0; field < m_dataSet->fieldCount(); ++field) {
        const QVariant value = m_dataSet->value(0, field);
        if (!value.isNull())
            ParamDoc::setParam(row, m_dataSet->fieldName(field), value);
    }
    return true;
}

void ClientModel::setOperation(QString &doc, int function, int operation)
{
    ParamDoc::setParam(doc, Protocol::Element::Function, function);
    ParamDoc::setParam(doc, Protocol::Element::Operation, operation);
}

bool ClientModel::processOperation(int function, int operation, QString &doc, QString &reply)
{
    setOperation(doc, function, operation);
    return process(doc, reply);
}

void ClientModel::print(DataSetModel *master,
                        DataSetModel *detail,
                        const QString &reportName,
                        bool design,
                        const QString &filter,
                        const QString &link,
                        const QVariantMap &variables)
{
    if (printHandler())
        printHandler()(master, detail, reportName, design, filter, link, variables);
}

void ClientModel::setPrintHandler(PrintHandler handler)
{
    printHandler() = std::move(handler);
}

} // namespace Client
