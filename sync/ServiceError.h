#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "platform/support/Error.h"
#include "platform/support/Result.h"

namespace tarvel {

// The program's own failures, in the domain "Tarvel", recognised anywhere by domain and code: the sync run turns
// code 400 into a sign-in prompt, sign-in screens close on code 0. Two values share code 0 on purpose; nothing needs
// to tell them apart. Each value is made once and never changes. Thread: any.
const Error& unknownError();             // 0, "–": a request failed without an error of its own
const Error& unableToSignInError();      // 400, "Unable to sign in."
const Error& wrongCredentialsError();    // 401
const Error& accountAlreadyAddedError(); // 1
const Error& wrongUserError();           // 2
const Error& alreadySyncingError();      // 10, "Already syncing."
const Error& userCancelledError();       // 0, "User cancelled."
const Error& importIncompleteError();    // 3, "Tarvel couldn't import all feeds from the OPML file."
// 4, "": a failure that brings no error of its own (an account type that offers no such operation, an account gone
// meanwhile). A Result must carry an error, so this one stands for none: the run stores no error for it, and the
// interface shows no message, as for a report whose error is absent.
const Error& silentFailure();

inline constexpr int kUnableToSignInCode = 400;

// 5, "The server refused the change.": the answer of a service to a pending edit that it will never take (each
// service names its statuses: the Reader API's 400 and 404). The edit phase drops such an edit after logging it, so
// that one poisoned edit does not hold every later change of the account back. The detail carries the status and
// the start of the body, for the log.
inline constexpr int kRefusedEditCode = 5;
Error refusedEditError(int status, std::string_view body);
bool isRefusedEditError(const Error& error);

Error serviceError(std::string_view message, int code);

// What an import's file holds when it brings no subscriptions: no OPML list at all (a web page, another document),
// an OPML list that is broken or cut short, or one that lists no feed; for the JSON import, no export of this
// program at all, or one that is broken or cut short. The detail carries the parser's reason, for the log only: the
// import's alert says what to do in words of its own, naming the file.
enum class UnreadableImport { notOPML = 11, damaged = 12, noFeeds = 13, notJSONExport = 14, damagedJSONExport = 15 };
Error unreadableImportError(UnreadableImport kind, std::string_view detail = {});
std::optional<UnreadableImport> unreadableImportOf(const Error& error);

// A service's answer whose status was no success, its status as the code and the address in the detail: "The server
// answered with status 503." A 401 or 403 of a sync is the sign-in prompt instead, as each connector maps it.
inline constexpr const char* kHTTPStatusDomain = "HTTP";
Error httpStatusError(int status, std::string_view address = {});
std::optional<int> httpStatusOf(const Error& error);

// Whether the error is one of ours, so an alert keeps the text its caller wrote instead of the error's own.
bool isServiceError(const Error& error);
// The unable-to-sign-in error, by domain and code only: a 400 of another domain is an ordinary failure.
bool isUnableToSignInError(const Error& error);
// The domain of the cloud record store's errors as the cloud accounts report them, with the store's codes.
inline constexpr const char* kCloudErrorDomain = "CloudKit";
inline constexpr int kCloudNetworkUnavailableCode = 3;
// Not the store's: a sync server on another machine reached over plain http that this home has not confirmed yet,
// which the cloud accounts tell apart from a refused password.
inline constexpr int kCloudServerUnconfirmedCode = 1001;

// The URL-loading domain's not-connected code (-1009), or the cloud store's network unavailable (3).
bool isOfflineError(const Error& error);

// A failed sync in the words the sidebar shows: "Offline" for no network at all, "Couldn't reach the server" for a
// transport failure, "The server refused the password" for a refused sign-in, "The sync server is busy" for a
// rate limit or an unavailable service, "The server answered with status 503" for a service's failing status, "The
// server's answer was too large" past the body cap, where to confirm a plain-http server, else "Couldn't sync".
// Localized.
std::string syncFailureText(const Error& error);

// What a sign-in screen says when its sign-in failed, with what to do: the network is down or the service out of
// reach, the service refused, or the error's own text; `service` names the service. Localized.
std::string signInFailureText(const std::optional<Error>& error, std::string_view service);
bool isSilentFailure(const Error& error);

// Between Results and the reports that carry an error which may be absent (the run's step reports, the sign-in
// screens' answers): an absent error is silentFailure() there and back.
Result<> resultOf(bool success, std::optional<Error> error);
std::optional<Error> reportedError(const Error& error);

} // namespace tarvel
