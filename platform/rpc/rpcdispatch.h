#pragma once

#include "rpcprotocol.h"
#include "rpcsession.h"

#include <QByteArray>
#include <QJsonObject>
#include <QJsonValue>

namespace Rpc {

// Reading one JSON-RPC message of the server side and running it on a session.

struct Call
{
    QJsonValue id = QJsonValue(QJsonValue::Null); // the id to answer with
    bool notification = false;                    // no id: carried out, never answered
    Method method = Method::Connect;
    QJsonValue params;
    QJsonObject refusal; // an error message when the frame is no call that can run
};

Call parseCall(const QByteArray &body);

// Checks the ProgID and CLSID of a Connect call; an error message, or empty when they fit.
QJsonObject checkConnect(const Call &call);

QJsonObject resultMessage(const QJsonValue &id, const QJsonObject &result);

// The frame of a reply; empty for an empty message. The client would refuse a frame above the
// limit and lose the stream: such a reply is answered with FrameTooLarge instead.
QByteArray replyFrame(const QJsonObject &message);
// The frame, or the FrameTooLarge answer to call id when the frame is above the limit.
QByteArray checkedFrame(const QByteArray &frame, const QJsonValue &id);

// Runs a call other than Connect on the session and gives its reply frame; errors that escape
// become error messages.
// Whether a call before the login is quick: a frame that is refused as it stands, or a Process or
// Request call the session calls quick (RpcSession::quickBeforeLogin).
bool quickBeforeLogin(const RpcSession &session, const QByteArray &body);

QByteArray callSession(RpcSession &session, const Call &call, const QString &peer);

// The reply frame to one frame body on a connected session; empty for a notification.
QByteArray answer(RpcSession &session, const QByteArray &body, const QString &peer);

} // namespace Rpc
