// Two pseudo-terminals joined by socat, like the two ends of a null-modem
// cable: what one end writes, the other reads. The program under test opens
// one end as a COM port; a peer (simulated meter or modem) opens the other.
#pragma once

#include <string>

#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace orbtest {

class PtyPair {
 public:
  PtyPair();
  ~PtyPair();
  PtyPair(const PtyPair&) = delete;
  PtyPair& operator=(const PtyPair&) = delete;

  // Device paths of the two ends.
  const std::string& app_end() const { return app_; }
  const std::string& peer_end() const { return peer_; }

  // Maps COM `com` to the application end in the settings store.
  void map_com(int com) const;

 private:
  TempDir dir_;
  ChildProcess socat_;
  std::string app_;
  std::string peer_;
  // Kept open so that the link survives the program closing and reopening
  // its end between requests; nothing is ever read from them.
  int hold_app_ = -1;
  int hold_peer_ = -1;
};

}  // namespace orbtest
