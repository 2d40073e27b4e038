// The independent relay peers of tools/relay_peer.py: a relay server that
// answers request lines with scripted replies, and relay clients that send
// lines (whole, split, slow or malformed) and collect the answers.
#pragma once

#include <QJsonArray>
#include <QJsonObject>
#include <string>
#include <utility>
#include <vector>

#include "tests/support/json_line_peer.h"

namespace orbtest {

class RelayPeer {
 public:
  // A reply of the server to the next line.
  struct Reply {
    std::string text;        // sent as it is
    std::vector<int> split;  // offsets where it is cut ...
    double gap_s = 0;        // ... with this pause between the pieces
    double delay_s = 0;      // after the line came
    bool silent = false;     // no answer at all
    bool close = false;      // the conversation is closed instead
  };
  static Reply say(std::string text, std::vector<int> split = {}, double gap_s = 0) {
    Reply r;
    r.text = std::move(text);
    r.split = std::move(split);
    r.gap_s = gap_s;
    return r;
  }
  static Reply silence() {
    Reply r;
    r.silent = true;
    return r;
  }
  static Reply hang_up() {
    Reply r;
    r.close = true;
    return r;
  }
  struct Answers {
    std::vector<std::string> answers;  // whole answers, by the client's own framing
    std::string rest;
    bool closed = false;
  };
  // How far work in the background has gone.
  struct Progress {
    long long done = 0;  // bytes sent, conversations opened and closed, or requests answered
    bool running = false;
    std::string error;  // what ended it early
  };
  // A well-behaved client's requests: each answer and the seconds from its
  // line to its whole answer.
  struct Steady {
    Progress progress;
    std::vector<double> times;
    std::vector<std::string> answers;
  };

  void start_server();
  void start_client();
  int port() const { return port_; }

  // Server.
  void script(const std::vector<Reply>& replies);
  std::vector<std::string> lines();  // each line received, without its NUL
  void close_all();

  // Client: a conversation to a relay server on loopback, from `source`
  // when given ("127.0.0.2"); returns its id. A conversation not `reading`
  // takes no answers at all.
  int connect(int port, const std::string& source = {}, bool reading = true);
  // Sends the request line; returns it (with its NUL).
  std::string request(int id, int com, int speed, long long phone, const std::vector<int>& bytes,
                      const std::vector<int>& split = {}, double gap_s = 0);
  // Sends any text; `shut` then closes the conversation's sending side only.
  void send(int id, const std::string& text, bool nul, const std::vector<int>& split = {}, double gap_s = 0,
            bool shut = false);
  // What has come so far (whole answers are taken).
  Answers answers(int id);
  void close(int id);
  // Closes conversation `id` (only its sending side when `half`) and opens a
  // new one to `port` at once; returns the new one's id.
  int reconnect(int id, int port, bool half = false);
  // Sends `bytes` bytes `fill` in the background.
  void flood(int id, long long bytes, char fill = '7');
  Progress flooded(int id);
  // Opens and closes `count` conversations in the background, one after the
  // other, as fast as it can.
  void churn(int port, int count);
  Progress churned();
  // A well-behaved client in the background, on a conversation of its own:
  // `count` times the request line, its whole answer, a pause of `gap_s`.
  void steady(int port, int count, double gap_s, int com, int speed, const std::vector<int>& bytes);
  Steady steadied();
  // For `seconds` and until it has been dropped `drops` times, in the
  // background: a client that sends empty lines, reads nothing, and connects
  // again at once whenever it is dropped.
  void pester(int port, double seconds, int drops);
  Progress pestered();

 private:
  JsonLinePeer process_ {"relay peer"};
  int port_ = 0;
};

}  // namespace orbtest
