#pragma once

// The contract between the web host and an extension library: the host loads the library, calls
// GetExtensionVersion once, HttpExtensionProc once per request (from several threads at a time,
// each call answered completely before it returns) and TerminateExtension before it unloads the
// library. The names, structures and constants
// follow the classic server extension interface, reduced to what the host implements.

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef uint32_t DWORD;
typedef DWORD *LPDWORD;
typedef int BOOL;
typedef void *LPVOID;
typedef char *LPSTR;
typedef const char *LPCSTR;
typedef unsigned char *LPBYTE;
typedef void *HCONN;

#define HSE_VERSION_MAJOR 8
#define HSE_VERSION_MINOR 0
#define HSE_VERSION ((HSE_VERSION_MAJOR << 16) | HSE_VERSION_MINOR)

#define HSE_MAX_EXT_DLL_NAME_LEN 256
#define HSE_LOG_BUFFER_LEN 80

// Results of HttpExtensionProc.
#define HSE_STATUS_SUCCESS 1
#define HSE_STATUS_SUCCESS_AND_KEEP_CONN 2
#define HSE_STATUS_ERROR 4

// Requests of ServerSupportFunction that the host implements.
#define HSE_REQ_SEND_RESPONSE_HEADER_EX 1016

// Argument of TerminateExtension: the host unloads the library after the call.
#define HSE_TERM_MUST_UNLOAD 0x00000002

typedef struct _HSE_VERSION_INFO
{
    DWORD dwExtensionVersion;
    char lpszExtensionDesc[HSE_MAX_EXT_DLL_NAME_LEN];
} HSE_VERSION_INFO;

// Status line text ("200 OK") and header lines, each ended by CR LF, the block ended by an empty
// line; the lengths count the characters without the terminating zero.
typedef struct _HSE_SEND_HEADER_EX_INFO
{
    LPCSTR pszStatus;
    LPCSTR pszHeader;
    DWORD cchStatus;
    DWORD cchHeader;
    BOOL fKeepConn;
} HSE_SEND_HEADER_EX_INFO;

// One request. The strings stay valid until HttpExtensionProc returns. lpbData holds the first
// cbAvailable bytes of the body (cbTotalBytes in all); ReadClient delivers the rest. Server
// variables: REQUEST_METHOD, SCRIPT_NAME, PATH_INFO, QUERY_STRING, CONTENT_TYPE, CONTENT_LENGTH,
// REMOTE_ADDR, REMOTE_PORT, SERVER_NAME, SERVER_PORT, HTTP_HOST, HTTP_SOAPACTION and any other
// request header as HTTP_<NAME> (upper case, "-" as "_").
typedef struct _EXTENSION_CONTROL_BLOCK
{
    DWORD cbSize;
    DWORD dwVersion;
    HCONN ConnID;
    DWORD dwHttpStatusCode;
    char lpszLogData[HSE_LOG_BUFFER_LEN];
    LPSTR lpszMethod;
    LPSTR lpszQueryString;
    LPSTR lpszPathInfo;
    LPSTR lpszPathTranslated;
    DWORD cbTotalBytes;
    DWORD cbAvailable;
    LPBYTE lpbData;
    LPSTR lpszContentType;

    // Copies the variable with a terminating zero into lpvBuffer; on a buffer too small, FALSE
    // with *lpdwSize set to the size needed.
    BOOL(*GetServerVariable)
    (HCONN hConn, LPSTR lpszVariableName, LPVOID lpvBuffer, LPDWORD lpdwSize);
    // Appends *lpdwBytes bytes to the response body.
    BOOL (*WriteClient)(HCONN ConnID, LPVOID Buffer, LPDWORD lpdwBytes, DWORD dwReserved);
    // Reads up to *lpdwSize further body bytes; *lpdwSize = 0 at the end of the body.
    BOOL (*ReadClient)(HCONN ConnID, LPVOID lpvBuffer, LPDWORD lpdwSize);
    BOOL(*ServerSupportFunction)
    (HCONN hConn, DWORD dwHSERequest, LPVOID lpvBuffer, LPDWORD lpdwSize, LPDWORD lpdwDataType);
} EXTENSION_CONTROL_BLOCK;

typedef EXTENSION_CONTROL_BLOCK *LPEXTENSION_CONTROL_BLOCK;

// The three entry points an extension exports.
typedef BOOL (*PFN_GETEXTENSIONVERSION)(HSE_VERSION_INFO *pVer);
typedef DWORD (*PFN_HTTPEXTENSIONPROC)(EXTENSION_CONTROL_BLOCK *pECB);
typedef BOOL (*PFN_TERMINATEEXTENSION)(DWORD dwFlags);

// The standing of a client address, by which a host that asks serves the requests waiting for a
// thread: usual addresses first, then new ones, then failing ones (whose recent logins all
// failed), which may hold only part of the host's threads. An extension may export
// GetAddressPrecedence; the host calls it from any thread, with the address as REMOTE_ADDR will
// name it, before the request reaches HttpExtensionProc. Requests of an extension without it
// count as usual ones.
#define HSE_PRECEDENCE_USUAL 0
#define HSE_PRECEDENCE_NEW 1
#define HSE_PRECEDENCE_FAILING 2
typedef DWORD (*PFN_GETADDRESSPRECEDENCE)(LPCSTR lpszAddress);

#ifdef __cplusplus
}
#endif
