#pragma once

#include "registerfields.h"

// The reply columns of the registers' lists and of the system's lists that the client reads by
// name, beside the request fields (registerfields.h), which the registers' lists answer under the
// same names. The server's statements answer them under these names.
namespace Common::Registers {

// The accounts (AccountNames): their names.
namespace AccountNames {
inline const Field Name{QStringLiteral("UID")};
inline const FieldList Columns{Name};
} // namespace AccountNames

// The rights catalogue (RightsCatalogue): one row per right, by its ID, under its module.
namespace RightsCatalogue {
inline const Field Id{QStringLiteral("ID"), Field::Integer};
inline const Field Module{QStringLiteral("ModuleName")};
inline const Field Function{QStringLiteral("FunctionName")};
inline const FieldList Columns{Id, Module, Function};
} // namespace RightsCatalogue

// An account's rights (AccountRights): one '0' or '1' per right of the catalogue.
namespace AccountRights {
inline const Field Authority{QStringLiteral("authority")};
inline const FieldList Columns{Authority};
} // namespace AccountRights

// The user log (SearchUserLog): its lines, by number, which a delete names.
namespace UserLog {
inline const Field Number{QStringLiteral("序号"), Field::Integer};
inline const FieldList Columns{Number};
} // namespace UserLog

} // namespace Common::Registers
