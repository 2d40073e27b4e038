// FTP conversations through libcurl: one session by handle against one
// account, files put and fetched, sizes asked, files deleted and renamed in
// the account's start directory. The credentials stay in memory: they go into
// no URL, file or diagnostic.
#pragma once

#include <cstdint>
#include <string>

namespace plat::ftp {

enum Error : int {
  kOk = 0,
  kInvalidHandle = -1,
  kInvalidArgument = -2,
  kConnectFailed = -3,
  kLoginFailed = -4,
  kTlsFailed = -5,        // TLS required and not offered, or a certificate that does not verify
  kTransferFailed = -6,   // the transfer broke or the server refused the data
  kRefused = -7,          // the server refused a command (DELE, RNFR, RNTO, a missing file)
  kLocalFileFailed = -8,  // the local file cannot be read or written (a full disk)
  kTimedOut = -9,
  kSizeLimit = -10,  // the file is larger than the account's download limit
  kTooSlow = -11,    // the transfer stayed below the account's minimum rate
  kTimeLimit = -12,  // the transfer went on past the account's time limit
};
std::string error_text(int code);
// What curl and the server said about the last failure, without credentials.
std::string last_error_text();

enum Tls : int { kTlsOff = 0, kTlsWhenOffered = 1, kTlsRequired = 2 };

struct Account {
  std::string host;  // "name" or "name:port"
  std::string user;
  std::string password;
  int tls = kTlsWhenOffered;
  std::string ca_file;  // empty: the system's certificate store
  int timeout_s = 30;   // connection and each answer
  // A fetched file may hold at most this many bytes (0: any number): a larger
  // size the server announces is refused before the transfer, and the
  // transfer is stopped at the limit when it announces none.
  std::int64_t max_download_bytes = 0;
  // A transfer that moves fewer than min_rate_bytes a second on average over
  // a window of min_rate_window_s seconds is stopped; the windows follow one
  // another from the start of the transfer (0: at least a byte every
  // timeout_s seconds).
  std::int64_t min_rate_bytes = 0;
  int min_rate_window_s = 60;
  // A transfer, from its connection on, is stopped after this many seconds
  // (0: no limit), so that one just over the minimum rate still ends.
  int max_transfer_s = 0;
};

// A session (> 0) for the account; nothing is sent before the first call.
// A host holding a blank, "/", "@" or a control character is refused.
int open(const Account& account);
int close(int session);

// Sends a local file under `remote` (a plain name).
int put(int session, const std::string& local_path, const std::string& remote);
// Fetches `remote` into a local file, which is created or replaced.
int get(int session, const std::string& remote, const std::string& local_path);
// The size of `remote` in bytes, or a negative code (kRefused when it is
// missing).
std::int64_t size(int session, const std::string& remote);
int remove(int session, const std::string& remote);
int rename(int session, const std::string& from, const std::string& to);

}  // namespace plat::ftp
