// The service: one box session published on the bus as one object, the
// clients that hold changes scoped to themselves, and the streams it feeds.
//
// Not thread-safe: everything runs on the event loop's one thread (method
// calls, bus-name departures, stream and notice wake-ups), so calls to the
// box are serialised in the order the bus delivers them.
#pragma once

#include <systemd/sd-bus.h>
#include <systemd/sd-event.h>

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "firmware_job.h"
#include "holdings.h"
#include "preset.h"
#include "records.h"
#include "stream_sink.h"
#include "tavrin.h"

namespace tavrind {

inline constexpr const char* kInterface = "org.tavrin.Box1";
inline constexpr const char* kNamePrefix = "org.tavrin.Box.";
inline constexpr const char* kPathPrefix = "/org/tavrin/Box/";

// What the service knows about its box besides the session.
struct BoxIdentity {
  std::string instance;  // the bus name's last element and the object's
  std::string port;      // the port it was opened on, when known
  std::string serial;    // the USB serial number, when known
};

class Service {
 public:
  Service(sd_event* loop, sd_bus* bus, TavrinDevice* device, BoxIdentity identity);
  ~Service();
  Service(const Service&) = delete;
  Service& operator=(const Service&) = delete;

  // Puts the object on the bus, takes the bus name and starts following
  // the session's notices and log lines. Returns a negative errno on
  // failure.
  int publish();

  TavrinDevice* device() const { return device_; }
  const BoxIdentity& identity() const { return identity_; }
  const std::string& path() const { return path_; }

  // Applies the preset now and keeps it to send its settings again
  // whenever the session is restored; false (with why on stderr) when the
  // box refused part of it.
  bool hold_preset(tavrin_preset::Preset preset, std::string source);

  // What clients set that can be scoped to them.
  Holdings& holdings() { return holdings_; }
  // The owner a change is recorded under: the caller's unique name (now
  // watched) when scoped, else nobody.
  std::string owner_of(sd_bus_message* m, bool scoped);

  // Streams: each gets its own socket pair; the client's end is returned.
  // Decoded input edges (catch = false) or caught events as the box sent
  // them (catch = true) for the filters.
  int open_input_stream(sd_bus_message* m, const std::vector<TavrinCatchFilter>& filters,
                        bool caught, int& client_fd, sd_bus_error* error);
  int open_fanout_stream(sd_bus_message* m, RecordKind kind, int& client_fd, sd_bus_error* error);

  // Runs a firmware step on the job thread and replies to m when it ends,
  // sending FirmwareProgress signals meanwhile; one step at a time.
  int start_firmware(sd_bus_message* m, std::uint8_t target, FirmwareJob::Work work,
                     sd_bus_error* error);

  // A client's bus name went away: withdraw what it held, end its streams.
  void client_gone(const std::string& name);

 private:
  struct InputFeed;
  struct FanoutFeed;
  struct Client;

  // Makes sure the sender of m is watched; returns its unique name.
  std::string track_sender(sd_bus_message* m);
  void on_notice(const TavrinSessionNotice& notice);
  void drain_notices();
  void drain_logs();
  void drain_input(InputFeed& feed);
  // Whether the caller may open one more stream.
  bool stream_allowed(sd_bus_message* m, sd_bus_error* error);
  void end_input_feed(InputFeed* feed);
  void end_fanout_feed(FanoutFeed* feed);
  void broadcast(RecordKind kind, const std::vector<std::uint8_t>& record);

  static int on_notice_ready(sd_event_source*, int, uint32_t, void* userdata);
  static int on_log_ready(sd_event_source*, int, uint32_t, void* userdata);
  static int on_input_ready(sd_event_source*, int, uint32_t, void* userdata);
  static int on_input_hangup(sd_event_source*, int, uint32_t, void* userdata);
  static int on_fanout_hangup(sd_event_source*, int, uint32_t, void* userdata);
  static int on_firmware_message(sd_event_source*, int, uint32_t, void* userdata);
  static int on_name_gone(sd_bus_track* track, void* userdata);
  static int on_name_owner(sd_bus_message* reply, void* userdata, sd_bus_error* error);

  sd_event* loop_;
  sd_bus* bus_;
  TavrinDevice* device_;
  BoxIdentity identity_;
  std::string path_;
  std::string bus_name_;
  sd_bus_slot* object_slot_ = nullptr;

  Holdings holdings_;
  std::optional<tavrin_preset::Preset> preset_;
  std::string preset_source_;

  std::map<std::string, std::unique_ptr<Client>> clients_;
  std::vector<std::unique_ptr<InputFeed>> input_feeds_;
  std::vector<std::unique_ptr<FanoutFeed>> fanout_feeds_;

  std::unique_ptr<FirmwareJob> firmware_;
  sd_event_source* firmware_source_ = nullptr;
  sd_bus_message* firmware_call_ = nullptr;
  std::uint8_t firmware_target_ = 0;

  TavrinSessionStream* notices_ = nullptr;
  sd_event_source* notice_source_ = nullptr;
  TavrinLogStream* logs_ = nullptr;
  sd_event_source* log_source_ = nullptr;
};

}  // namespace tavrind
