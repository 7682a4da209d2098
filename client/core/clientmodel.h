#pragma once

#include <QString>
#include <QStringList>
#include <QVariantMap>

#include <functional>
#include <memory>

namespace Client {

class DataSetModel;

// The base of every client model: the one way the client reaches the server. It packs a request
// document into an envelope and sends it, in the connection mode of the settings (read on every
// call: 0 the application server's RPC transport, 1 the web service), and unpacks the reply.
//
// Commands (process) answer false with the server's refusal text or, when the call failed, the
// error's text, and show nothing: the caller shows the text in a message box titled "提示".
// Queries (request) show a refusal themselves, once, in a plain message box; a failed call is
// silent. Either way a failed call of mode 1 drops the cached web service interface.
//
// Every call waits without freezing the windows; a long wait shows the progress dialog, where
// the user can stop waiting (the call then fails with "已停止等待服务端应答"). Mode 0 connects
// again by itself whenever the connection is gone. When the logged-in session of mode 0 was
// lost, the user is told and logs in again before the call is sent; nothing is sent again on
// its own, except a call before the login that found its connection closed by the server's
// login deadline.
class ClientModel
{
public:
    // (master, detail, report name, design, filter, link field, report variables)
    using PrintHandler = std::function<void(DataSetModel *,
                                            DataSetModel *,
                                            const QString &,
                                            bool,
                                            const QString &,
                                            const QString &,
                                            const QVariantMap &)>;

    // The answer of an asynchronous command or query: the result flag and the reply (the
    // unpacked reply or data, or the refusal's or the failure's text).
    using Completion = std::function<void(bool ok, const QString &reply)>;

    ClientModel();
    virtual ~ClientModel();
    ClientModel(const ClientModel &) = delete;
    ClientModel &operator=(const ClientModel &) = delete;

    // The dataset into which getFieldValues and getRecordParams load replies.
    DataSetModel &dataSet() { return *m_dataSet; }

    // Mode 0 only: open or close the server connection; a failure to open is logged, not shown.
    void connect();
    void disconnect();
    // Mode 0: whether the connection is open; mode 1: always; any other mode: never.
    bool connected() const;
    // Mode 0 only: the host of the server connection ("host" or "host:port").
    void setComputer(const QString &host);
    // Whether the last command or query failed because the server of mode 0 could not be reached
    // or the connection broke, rather than the server answering.
    bool serverLost() const { return m_serverLost; }

    // Sends a command; see the class comment.
    bool process(const QString &params, QString &reply);
    // Sends a query; on true data holds the unpacked reply (a data packet or a paged reply
    // document), otherwise data is unchanged.
    bool request(const QString &params, QString &data);
    // As process and request, without waiting where the call can go at once: with the connection
    // of mode 0 open and its session logged in, the call is sent and done gets the answer later,
    // from the event loop (done must not rely on the model still being there). Otherwise (a
    // connection to open, a login to renew, the web service) the call waits as process and
    // request do, and done gets the answer before the call returns. A refused query is shown as
    // request shows it. serverLost() tells of the waiting calls only.
    void processAsync(const QString &params, Completion done);
    void requestAsync(const QString &params, Completion done);
    // A query whose reply is one data packet, loaded into the dataset.
    bool requestInto(const QString &params, DataSetModel &dataSet);
    // A paged query (params carry RecNo): the page into the dataset, the total into recordCount;
    // countExact (when given) says whether the total is exact or only a lower bound (the server's
    // database cut a full page and the list goes on).
    bool requestPage(const QString &params,
                     DataSetModel &dataSet,
                     int &recordCount,
                     bool *countExact = nullptr);

    // Downloads the stored file folder/fileName into the attachment cache (replacing a cached
    // file of that name); answers the cached file's path, or empty text. A file name that is not
    // one plain file name gets nothing.
    QString getAttachment(const QString &folder, const QString &fileName);
    // Uploads a local file, stored as folder/its file name; false when the server already holds
    // a file of that name or the call failed.
    bool sendAttachment(const QString &folder, const QString &localFile);

    // A query; appends each distinct non-null value of the named column to list (list keeps its
    // entries). False when the reply has no rows or no such column, or the query failed.
    bool getFieldValues(const QString &params, const QString &fieldName, QStringList &list);
    // A query; writes every non-null field of the first row into the parameter document row.
    // False when the reply has no rows or the query failed.
    bool getRecordParams(const QString &params, QString &row);

    // Hands a printout to the print handler (the shared data module's). With a link field
    // (carried by master and detail) each master row prints only its own detail rows; variables
    // are values that the template names beside the rows (a statement's period).
    void print(DataSetModel *master,
               DataSetModel *detail,
               const QString &reportName,
               bool design = false,
               const QString &filter = {},
               const QString &link = {},
               const QVariantMap &variables = {});
    static void setPrintHandler(PrintHandler handler);

protected:
    // Adds the elements "function" and "operation" to the document.
    static void setOperation(QString &doc, int function, int operation);
    // The document with its function and operation, sent as a command.
    bool processOperation(int function, int operation, QString &doc, QString &reply);

private:
    std::unique_ptr<DataSetModel> m_dataSet;
    bool m_serverLost = false;
};

} // namespace Client
