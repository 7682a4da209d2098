#pragma once

#include <QString>

namespace Common {

// Beside protocol.h: the attachment limit that both transports share and the note that a login's
// answer may carry. (Kept apart so that the many users of protocol.h need not see them.)
namespace Protocol {

// The largest attachment file that SendAttachment stores, over either transport (larger ones are
// answered false). The web host's default request limit takes the Base64 of such a file in its
// SOAP call.
inline constexpr qint64 MaxAttachmentBytes = 32LL * 1024 * 1024;

namespace Element {
// In the login's answer when the account "system" logged in with the initial password ("True").
inline const QString InitialPassword = QStringLiteral("InitialPassword");
} // namespace Element

} // namespace Protocol

} // namespace Common
