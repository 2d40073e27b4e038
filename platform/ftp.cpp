/*
 * Runs FTP sessions through libcurl's easy interface. open checks the host, starts libcurl once
 * per process and keeps the account with its own easy handle under an integer id; each later call
 * looks the session up, resets the handle to the account with prepare, adds its own URL and
 * options and runs perform, which maps curl's result to this module's codes and records a text for
 * last_error_text. Transfers also carry a Watch that stops them when slower than the account's
 * minimum rate or past its time limit, and transfer_verdict reports that cause in place of curl's.
 * Sessions, the next id and the last error live in one process-wide State.
 */
#include "platform/ftp.h"

#include <curl/curl.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace plat::ftp {
namespace {

struct Session {
  Account account;
  CURL* curl = nullptr;
};

// Ids are handed out from 1 upward; open does not reuse the id of a closed session.
struct State {
  std::map<int, Session> sessions;
  int next_handle = 1;
  std::string last_error;
  bool curl_ready = false;
};

State& state() {
  static State s;
  return s;
}

// Each failure overwrites the text; a success leaves the last one in place.
void set_error(const std::string& text) { state().last_error = text; }

Session* find(int session) {
  auto it = state().sessions.find(session);
  if (it == state().sessions.end()) {
    set_error(error_text(kInvalidHandle));
    return nullptr;
  }
  return &it->second;
}

// A single name in the start directory: 1 to 255 bytes, no slash, no control byte or DEL and not
// "." or "..", so no CR or LF can reach the command lines built from it.
bool plain_name(const std::string& name) {
  if (name.empty() || name.size() > 255 || name == "." || name == "..") return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return c == '/' || u < 0x20 || u == 0x7f;
  });
}

// The name is escaped for the URL, e.g. a space becomes %20; the host goes in as open accepted it.
std::string url_of(Session& s, const std::string& name) {
  std::string url = "ftp://" + s.account.host + "/";
  if (!name.empty()) {
    char* escaped = curl_easy_escape(s.curl, name.c_str(), static_cast<int>(name.size()));
    if (escaped != nullptr) {
      url += escaped;
      curl_free(escaped);
    }
  }
  return url;
}

// Any result not listed becomes kTransferFailed.
int code_of(CURLcode c) {
  switch (c) {
    case CURLE_OK: return kOk;
    case CURLE_LOGIN_DENIED: return kLoginFailed;
    case CURLE_COULDNT_CONNECT:
    case CURLE_COULDNT_RESOLVE_HOST:
    case CURLE_FTP_WEIRD_SERVER_REPLY: return kConnectFailed;
    case CURLE_USE_SSL_FAILED:
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CACERT_BADFILE: return kTlsFailed;
    case CURLE_OPERATION_TIMEDOUT: return kTimedOut;
    case CURLE_QUOTE_ERROR:
    case CURLE_REMOTE_FILE_NOT_FOUND:
    case CURLE_REMOTE_ACCESS_DENIED: return kRefused;
    case CURLE_WRITE_ERROR:
    case CURLE_READ_ERROR: return kLocalFileFailed;
    case CURLE_FILESIZE_EXCEEDED: return kSizeLimit;
    default: return kTransferFailed;
  }
}

// Resets the handle to the session's account: credentials through options,
// never in the URL.
void prepare(Session& s) {
  // The reset drops every option of the previous call (URL, upload, no-body, callbacks), so each
  // operation starts from the account alone.
  curl_easy_reset(s.curl);
  const Account& a = s.account;
  curl_easy_setopt(s.curl, CURLOPT_USERNAME, a.user.c_str());
  curl_easy_setopt(s.curl, CURLOPT_PASSWORD, a.password.c_str());
  // Default is to try TLS; the account can turn it off or require it for control and data.
  long tls = CURLUSESSL_TRY;
  if (a.tls == kTlsOff) tls = CURLUSESSL_NONE;
  if (a.tls == kTlsRequired) tls = CURLUSESSL_ALL;
  curl_easy_setopt(s.curl, CURLOPT_USE_SSL, tls);
  if (!a.ca_file.empty()) curl_easy_setopt(s.curl, CURLOPT_CAINFO, a.ca_file.c_str());
  curl_easy_setopt(s.curl, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(s.curl, CURLOPT_SSL_VERIFYHOST, 2L);
  // A time-out of zero or less becomes 1 s, used both for connecting and for each server reply.
  const long t = std::max(a.timeout_s, 1);
  curl_easy_setopt(s.curl, CURLOPT_CONNECTTIMEOUT, t);
  curl_easy_setopt(s.curl, CURLOPT_SERVER_RESPONSE_TIMEOUT, t);
  curl_easy_setopt(s.curl, CURLOPT_NOSIGNAL, 1L);
  // Only ftp URLs are followed, and passive transfers ask for EPSV first.
  curl_easy_setopt(s.curl, CURLOPT_PROTOCOLS_STR, "ftp");
  curl_easy_setopt(s.curl, CURLOPT_FTP_USE_EPSV, 1L);
}

int perform(Session& s, const char* what) {
  char buffer[CURL_ERROR_SIZE] = {};
  // The error buffer lives on this stack frame, so it is set only around this one perform and
  // taken off again.
  curl_easy_setopt(s.curl, CURLOPT_ERRORBUFFER, buffer);
  const CURLcode c = curl_easy_perform(s.curl);
  curl_easy_setopt(s.curl, CURLOPT_ERRORBUFFER, nullptr);
  if (c == CURLE_OK) return kOk;
  long reply = 0;
  curl_easy_getinfo(s.curl, CURLINFO_RESPONSE_CODE, &reply);
  // The text is `what`, then curl's detail or its generic text, then the server's reply code when
  // one came.
  std::string text = std::string(what) + ": " + (buffer[0] != '\0' ? buffer : curl_easy_strerror(c));
  if (reply > 0) text += " (server reply " + std::to_string(reply) + ")";
  // The error buffer names no credential; the password is blanked all the
  // same should a server echo it.
  if (!s.account.password.empty()) {
    // Each occurrence of the password in the text is replaced with "***".
    for (std::size_t at = text.find(s.account.password); at != std::string::npos; at = text.find(s.account.password)) {
      text.replace(at, s.account.password.size(), "***");
    }
  }
  set_error(text);
  int code = code_of(c);
  // A 452/552 answer to STOR is the server's full disk: a failed transfer.
  if (c == CURLE_UPLOAD_FAILED) code = kTransferFailed;
  return code;
}

// A command list run on the start directory without a transfer.
int commands(Session& s, const std::vector<std::string>& list, const char* what) {
  // The quoted commands run after log-in on the start directory; no-body keeps any transfer from
  // starting, and the list is freed after perform.
  prepare(s);
  curl_slist* quote = nullptr;
  for (const std::string& c : list) quote = curl_slist_append(quote, c.c_str());
  curl_easy_setopt(s.curl, CURLOPT_URL, url_of(s, "").c_str());
  curl_easy_setopt(s.curl, CURLOPT_NOBODY, 1L);
  curl_easy_setopt(s.curl, CURLOPT_QUOTE, quote);
  const int rc = perform(s, what);
  curl_slist_free_all(quote);
  return rc;
}

struct Writer {
  std::FILE* file = nullptr;
  bool failed = false;
  // `over_limit` is set when a chunk would take `written` past `limit`.
  std::int64_t limit = 0;  // 0: none
  std::int64_t written = 0;
  bool over_limit = false;
};

std::size_t write_to_file(char* data, std::size_t size, std::size_t n, void* user) {
  auto* w = static_cast<Writer*>(user);
  const std::size_t bytes = size * n;
  // E.g. limit 1000, 900 written and a chunk of 200: 1100 > 1000, so 0 is returned and curl stops
  // the transfer; get then reports kSizeLimit.
  if (w->limit > 0 && w->written + static_cast<std::int64_t>(bytes) > w->limit) {
    w->over_limit = true;
    return 0;
  }
  w->written += static_cast<std::int64_t>(bytes);
  // A short write to the local file stops the transfer the same way and marks `failed`.
  if (std::fwrite(data, 1, bytes, w->file) != bytes) {
    w->failed = true;
    return 0;
  }
  return bytes;
}

// The bounds of a transfer: its minimum rate, checked window by window from
// the start of the transfer (curl's own low-speed limit only looks at the
// last few seconds, which a server sending now and then a burst passes for
// ever, and its stop would read as a time-out), and its time limit.
struct Watch {
  CURL* curl = nullptr;
  std::int64_t min_bytes_per_s = 0;
  int window_s = 60;
  int max_s = 0;  // 0: none
  std::chrono::steady_clock::time_point begun {};
  bool started = false;
  std::chrono::steady_clock::time_point window_start {};
  curl_off_t at_window_start = 0;
  bool too_slow = false;
  bool over_time = false;
};

// A nonzero return aborts curl's transfer; the flags tell transfer_verdict which bound stopped it.
int check_transfer(void* user, curl_off_t, curl_off_t down, curl_off_t, curl_off_t up) {
  auto* w = static_cast<Watch*>(user);
  const curl_off_t moved = down + up;
  const auto now = std::chrono::steady_clock::now();
  if (w->max_s > 0 && now - w->begun >= std::chrono::seconds(w->max_s)) {
    w->over_time = true;
    return 1;  // ends the transfer
  }
  if (!w->started) {
    // The transfer starts once the connection, log-in and command are done
    // (or with its first byte): a server that then sends nothing is held to
    // the rate too.
    curl_off_t ready_us = 0;
    curl_easy_getinfo(w->curl, CURLINFO_PRETRANSFER_TIME_T, &ready_us);
    // Pre-transfer time stays 0 until the connection, log-in and command are done.
    if (moved == 0 && ready_us <= 0) return 0;
    w->started = true;
    w->window_start = now;
    w->at_window_start = moved;
    return 0;
  }
  // E.g. 100 bytes a second over 60 s: fewer than 6000 bytes moved in a window stops the transfer;
  // otherwise the next window starts now.
  if (now - w->window_start < std::chrono::seconds(w->window_s)) return 0;
  if (moved - w->at_window_start < w->min_bytes_per_s * w->window_s) {
    w->too_slow = true;
    return 1;
  }
  w->window_start = now;
  w->at_window_start = moved;
  return 0;
}

// Sets the bounds of the account on the transfer about to run.
void watch_transfer(Session& s, Watch& w) {
  w.curl = s.curl;
  // With no minimum rate on the account, 1 byte a second over the time-out's length holds: e.g. a
  // 30 s time-out stops a transfer that moves fewer than 30 bytes in 30 s. A negative time limit
  // becomes 0, none.
  w.min_bytes_per_s = s.account.min_rate_bytes > 0 ? s.account.min_rate_bytes : 1;
  w.window_s = std::max(s.account.min_rate_bytes > 0 ? s.account.min_rate_window_s : s.account.timeout_s, 1);
  w.max_s = std::max(s.account.max_transfer_s, 0);
  w.begun = std::chrono::steady_clock::now();
  curl_easy_setopt(s.curl, CURLOPT_XFERINFOFUNCTION, &check_transfer);
  // The Watch is the caller's local and stays alive across the perform that follows.
  curl_easy_setopt(s.curl, CURLOPT_XFERINFODATA, &w);
  curl_easy_setopt(s.curl, CURLOPT_NOPROGRESS, 0L);
}

// A transfer stopped by one of its bounds says which.
int transfer_verdict(const Watch& w, int rc, const char* what) {
  // The time limit is reported before the rate; with neither flag set curl's own code passes
  // through.
  if (w.over_time) {
    set_error(std::string(what) + ": still going after " + std::to_string(w.max_s) + " s, the time limit");
    return kTimeLimit;
  }
  if (!w.too_slow) return rc;
  set_error(std::string(what) + ": fewer than " + std::to_string(w.min_bytes_per_s) +
            " bytes a second on average over " + std::to_string(w.window_s) + " s");
  return kTooSlow;
}

}  // namespace

std::string error_text(int code) {
  switch (code) {
    case kOk: return "no error";
    case kInvalidHandle: return "invalid FTP session";
    case kInvalidArgument: return "invalid argument";
    case kConnectFailed: return "cannot connect to the FTP server";
    case kLoginFailed: return "the FTP server refused the log-in";
    case kTlsFailed: return "no secure connection to the FTP server";
    case kTransferFailed: return "the transfer failed";
    case kRefused: return "the FTP server refused the command";
    case kLocalFileFailed: return "the local file cannot be read or written";
    case kTimedOut: return "the FTP server did not answer in time";
    case kSizeLimit: return "the file is larger than the download limit";
    case kTooSlow: return "the transfer was slower than the minimum rate";
    case kTimeLimit: return "the transfer went on past its time limit";
    default: return "unknown FTP error";
  }
}

std::string last_error_text() { return state().last_error; }

int open(const Account& account) {
  // The host goes into the URL unescaped, so characters that would change the URL's parts are
  // refused.
  const bool bad_host = account.host.empty() || std::any_of(account.host.begin(), account.host.end(), [](char c) {
                          const auto u = static_cast<unsigned char>(c);
                          return c == '/' || c == '@' || c == ' ' || c == '?' || c == '#' || u < 0x20 || u == 0x7f;
                        });
  if (bad_host) {
    set_error("invalid FTP host name");
    return kInvalidArgument;
  }
  State& st = state();
  // libcurl's global start is done once, and only marked done after it succeeds.
  if (!st.curl_ready) {
    if (curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) {
      set_error("libcurl cannot start");
      return kConnectFailed;
    }
    st.curl_ready = true;
  }
  CURL* curl = curl_easy_init();
  if (curl == nullptr) {
    set_error("libcurl cannot start");
    return kConnectFailed;
  }
  const int id = st.next_handle++;
  // The session keeps its own copy of the account, password included.
  st.sessions[id] = Session {account, curl};
  return id;
}

int close(int session) {
  Session* s = find(session);
  if (s == nullptr) return kInvalidHandle;
  curl_easy_cleanup(s->curl);
  // The session's copy of the password is zeroed before the session is erased.
  std::fill(s->account.password.begin(), s->account.password.end(), '\0');
  state().sessions.erase(session);
  return kOk;
}

int put(int session, const std::string& local_path, const std::string& remote) {
  Session* s = find(session);
  if (s == nullptr) return kInvalidHandle;
  if (!plain_name(remote)) return kInvalidArgument;
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(local_path.c_str(), "rb"), &std::fclose);
  if (!file) {
    set_error("cannot read " + local_path);
    return kLocalFileFailed;
  }
  // The size is taken by seeking to the end; a failed ftell (-1) is sent as 0.
  std::fseek(file.get(), 0, SEEK_END);
  const long length = std::ftell(file.get());
  std::fseek(file.get(), 0, SEEK_SET);
  prepare(*s);
  curl_easy_setopt(s->curl, CURLOPT_URL, url_of(*s, remote).c_str());
  curl_easy_setopt(s->curl, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(s->curl, CURLOPT_READDATA, file.get());
  curl_easy_setopt(s->curl, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(std::max(length, 0L)));
  Watch watch;
  watch_transfer(*s, watch);
  // The file stays open through the transfer and is closed when `file` goes out of scope.
  return transfer_verdict(watch, perform(*s, "put"), "put");
}

int get(int session, const std::string& remote, const std::string& local_path) {
  Session* s = find(session);
  if (s == nullptr) return kInvalidHandle;
  if (!plain_name(remote)) return kInvalidArgument;
  std::FILE* file = std::fopen(local_path.c_str(), "wb");
  if (file == nullptr) {
    set_error("cannot write " + local_path);
    return kLocalFileFailed;
  }
  // A negative download limit becomes 0, i.e. none.
  Writer w {file, false, std::max<std::int64_t>(s->account.max_download_bytes, 0), 0, false};
  prepare(*s);
  curl_easy_setopt(s->curl, CURLOPT_URL, url_of(*s, remote).c_str());
  curl_easy_setopt(s->curl, CURLOPT_WRITEFUNCTION, &write_to_file);
  curl_easy_setopt(s->curl, CURLOPT_WRITEDATA, &w);
  // A size the server announces is checked before any byte comes.
  if (w.limit > 0) curl_easy_setopt(s->curl, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(w.limit));
  Watch watch;
  watch_transfer(*s, watch);
  int rc = transfer_verdict(watch, perform(*s, "get"), "get");
  const bool closed = std::fclose(file) == 0;
  // Over the limit, by the writer or by curl's check of an announced size, is reported as
  // kSizeLimit whatever else happened.
  if (w.over_limit || rc == kSizeLimit) {
    set_error("get: " + remote + " is larger than the download limit of " + std::to_string(w.limit) + " bytes");
    return kSizeLimit;
  }
  if (rc == kOk && (!closed || w.failed)) {
    set_error("get: cannot write " + local_path);
    rc = kLocalFileFailed;
  }
  // A failed local write overrides any other code.
  if (w.failed) rc = kLocalFileFailed;
  return rc;
}

// Asks for the size without a transfer; failures come back as their negative codes in the same
// return value.
std::int64_t size(int session, const std::string& remote) {
  Session* s = find(session);
  if (s == nullptr) return kInvalidHandle;
  if (!plain_name(remote)) return kInvalidArgument;
  prepare(*s);
  curl_easy_setopt(s->curl, CURLOPT_URL, url_of(*s, remote).c_str());
  curl_easy_setopt(s->curl, CURLOPT_NOBODY, 1L);
  const int rc = perform(*s, "size");
  if (rc != kOk) return rc;
  curl_off_t length = -1;
  curl_easy_getinfo(s->curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
  // A server that gives no size counts as refusing the command.
  if (length < 0) {
    set_error("size: the server did not give the size of " + remote);
    return kRefused;
  }
  return static_cast<std::int64_t>(length);
}

int remove(int session, const std::string& remote) {
  Session* s = find(session);
  if (s == nullptr) return kInvalidHandle;
  if (!plain_name(remote)) return kInvalidArgument;
  // The name is checked by plain_name and sent in the command as it stands.
  return commands(*s, {"DELE " + remote}, "delete");
}

int rename(int session, const std::string& from, const std::string& to) {
  Session* s = find(session);
  if (s == nullptr) return kInvalidHandle;
  if (!plain_name(from) || !plain_name(to)) return kInvalidArgument;
  // RNFR and RNTO go in one command list, in that order.
  return commands(*s, {"RNFR " + from, "RNTO " + to}, "rename");
}

}  // namespace plat::ftp
