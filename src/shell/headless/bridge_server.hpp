#pragma once
// The loopback bridge of the headless front-end: the embedded interface and the command bridge
// over HTTP on 127.0.0.1, events as Server-Sent Events.
//
// Who may talk to it: a browser that exchanged a one-time code for a session (see
// BrowserSessions: a cookie, HttpOnly and SameSite=Strict, and a key that the page sends as
// `X-Ostrel-Session` with every call and stream), or a program that sends the token from
// `bridge-token` (mode 0600 in the data directory) as `X-Ostrel-Token`. Everything else gets 403,
// also a request whose Host is not our own address (DNS rebinding), whose Origin is not our own
// origin, or whose Sec-Fetch-Site says another page started it. No answer may be framed.
//
//   GET  /?code=CODE     exchanges a one-time code for a session: a page that stores the key and
//                        opens "/"; a used code gets a page that says how to get a new address
//   GET  /events         Server-Sent Events: "event: NAME", "data: JSON"
//   POST /ipc/NAME       body: the JSON argument object; 200 with the JSON result, or 400 with
//                        the error text as a JSON string ("/ipc/plugin%3Astore%7Cget" for plugins)
//   POST /tray/ID/ITEM   picks a tray menu item (a headless machine has no tray to click)
//   GET  anything else   the embedded assets, by the shell's serving rules; Brotli as stored to a
//                        client that takes it, files under /_app/immutable/ cached for good
//
// Bounds (see HttpConnections): a body of at most 1 MiB (the interface's largest call is a few
// KiB), refused on its head with 413; JSON nested at most 64 deep (400); requests whole within 3 s
// of their request line, idle connections closed after 5 s, 256 waiting connections; 16 event
// streams per credential (a further one ends that credential's oldest), 64 in all. Each connection
// has a thread of its own, so neither streams nor slow or idle clients hold up a call's answer.
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>

namespace ostrel::shell {

class Runtime;

struct BridgeServerOptions {
  int port = 0;                      // 0: a free port
  std::filesystem::path token_file;  // where the program token is written; empty: not written
};

class BridgeServer {
 public:
  BridgeServer(Runtime& runtime, BridgeServerOptions options);
  ~BridgeServer();
  BridgeServer(const BridgeServer&) = delete;
  BridgeServer& operator=(const BridgeServer&) = delete;

  // Takes the port. Connections wait in the queue until `start`. Throws `Error`.
  void bind();
  // Binds if not bound yet, writes the token file and starts serving. Throws `Error`.
  void start();
  void stop();
  int port() const;
  // "http://127.0.0.1:PORT/?code=CODE" with the code printed at start.
  std::string address() const;
  // The same with a new one-time code, which signs in one browser once, beside the codes handed
  // out before (the latest 16 not used yet stay good). Safe from any thread once bound. Throws
  // `Error` before `bind`.
  std::string fresh_sign_in_address();
  const std::string& token() const;
  const std::string& one_time_code() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ostrel::shell
