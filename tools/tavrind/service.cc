#include "service.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include "bus_error.h"
#include "presets.h"
#include "vtable.h"

namespace tavrind {

// A client that holds scoped changes or streams: its unique name is
// watched until it leaves the bus.
struct Service::Client {
  Service* service = nullptr;
  std::string name;
  sd_bus_track* track = nullptr;
  sd_bus_slot* owner_query = nullptr;

  ~Client() {
    sd_bus_slot_unref(owner_query);
    sd_bus_track_unref(track);
  }
};

// One client's input or catch stream: the library subscription (one of
// the two) and the socket.
struct Service::InputFeed {
  Service* service = nullptr;
  std::string owner;
  TavrinInputStream* stream = nullptr;
  TavrinEventStream* events = nullptr;
  StreamSink sink;
  sd_event_source* ready = nullptr;
  sd_event_source* hangup = nullptr;

  ~InputFeed() {
    sd_event_source_disable_unref(ready);
    sd_event_source_disable_unref(hangup);
    tavrin_input_stream_free(stream);
    tavrin_event_stream_free(events);
  }
};

// One client's stream of what the service reads once for everybody
// (session notices, log lines).
struct Service::FanoutFeed {
  Service* service = nullptr;
  std::string owner;
  RecordKind kind = RecordKind::Notice;
  StreamSink sink;
  sd_event_source* hangup = nullptr;

  ~FanoutFeed() { sd_event_source_disable_unref(hangup); }
};

Service::Service(sd_event* loop, sd_bus* bus, TavrinDevice* device, BoxIdentity identity)
    : loop_(loop), bus_(bus), device_(device), identity_(std::move(identity)), holdings_(device) {
  path_ = std::string(kPathPrefix) + identity_.instance;
  bus_name_ = std::string(kNamePrefix) + identity_.instance;
}

Service::~Service() {
  if (firmware_) {
    // A staging ends at once when cancelled on the box; an activation is
    // waited for.
    tavrin_device_abort_update(device_, firmware_target_);
    firmware_.reset();
  }
  sd_event_source_disable_unref(firmware_source_);
  sd_bus_message_unref(firmware_call_);
  input_feeds_.clear();
  fanout_feeds_.clear();
  clients_.clear();
  sd_event_source_disable_unref(notice_source_);
  sd_event_source_disable_unref(log_source_);
  tavrin_session_stream_free(notices_);
  tavrin_log_stream_free(logs_);
  sd_bus_slot_unref(object_slot_);
}

int Service::publish() {
  int r =
      sd_bus_add_object_vtable(bus_, &object_slot_, path_.c_str(), kInterface, box_vtable(), this);
  if (r < 0) return r;
  if (tavrin_device_session_notices(device_, &notices_) != TAVRIN_OK) return -EIO;
  r = sd_event_add_io(loop_, &notice_source_, tavrin_session_stream_fd(notices_), EPOLLIN,
                      on_notice_ready, this);
  if (r < 0) return r;
  if (tavrin_device_logs(device_, &logs_) != TAVRIN_OK) return -EIO;
  r = sd_event_add_io(loop_, &log_source_, tavrin_log_stream_fd(logs_), EPOLLIN, on_log_ready,
                      this);
  if (r < 0) return r;
  // The name last: a client that sees it finds the object ready.
  return sd_bus_request_name(bus_, bus_name_.c_str(), 0);
}

// ---- Clients ----

std::string Service::track_sender(sd_bus_message* m) {
  const char* sender = sd_bus_message_get_sender(m);
  std::string name = sender != nullptr ? sender : "";
  if (name.empty() || clients_.count(name) != 0) return name;
  auto client = std::make_unique<Client>();
  client->service = this;
  client->name = name;
  if (sd_bus_track_new(bus_, &client->track, on_name_gone, client.get()) < 0 ||
      sd_bus_track_add_name(client->track, name.c_str()) < 0) {
    std::fprintf(stderr, "tavrind: cannot watch client %s\n", name.c_str());
  }
  // The name may have gone before the watch was in place: ask the bus
  // whether it still has an owner, and treat "no owner" as a departure.
  sd_bus_call_method_async(bus_, &client->owner_query, "org.freedesktop.DBus",
                           "/org/freedesktop/DBus", "org.freedesktop.DBus", "GetNameOwner",
                           on_name_owner, client.get(), "s", name.c_str());
  clients_.emplace(name, std::move(client));
  return name;
}

int Service::on_name_gone(sd_bus_track*, void* userdata) {
  auto* client = static_cast<Client*>(userdata);
  client->service->client_gone(client->name);
  return 0;
}

int Service::on_name_owner(sd_bus_message* reply, void* userdata, sd_bus_error*) {
  auto* client = static_cast<Client*>(userdata);
  Service* service = client->service;
  const std::string name = client->name;
  sd_bus_slot_unref(client->owner_query);
  client->owner_query = nullptr;
  const sd_bus_error* e = sd_bus_message_get_error(reply);
  if (e != nullptr && sd_bus_error_has_name(e, "org.freedesktop.DBus.Error.NameHasNoOwner")) {
    service->client_gone(name);
  }
  return 0;
}

void Service::client_gone(const std::string& name) {
  auto it = clients_.find(name);
  if (it == clients_.end()) return;
  holdings_.withdraw(name);
  std::vector<InputFeed*> inputs;
  for (auto& feed : input_feeds_) {
    if (feed->owner == name) inputs.push_back(feed.get());
  }
  for (InputFeed* feed : inputs) end_input_feed(feed);
  std::vector<FanoutFeed*> fanouts;
  for (auto& feed : fanout_feeds_) {
    if (feed->owner == name) fanouts.push_back(feed.get());
  }
  for (FanoutFeed* feed : fanouts) end_fanout_feed(feed);
  // Freed on the next turn of the loop: this may run inside the client's
  // own track callback.
  Client* client = it->second.release();
  clients_.erase(it);
  sd_event_add_defer(
      loop_, nullptr,
      [](sd_event_source* source, void* userdata) {
        delete static_cast<Client*>(userdata);
        sd_event_source_disable_unref(source);
        return 0;
      },
      client);
}

bool Service::hold_preset(tavrin_preset::Preset preset, std::string source) {
  std::string failure;
  const TavrinStatus status = apply_preset(preset, device_, holdings_, source, failure);
  preset_ = std::move(preset);
  preset_source_ = std::move(source);
  if (status != TAVRIN_OK) {
    std::fprintf(stderr, "tavrind: preset: %s\n", failure.c_str());
    return false;
  }
  std::fprintf(stderr, "tavrind: applied preset %s\n", preset_source_.c_str());
  return true;
}

std::string Service::owner_of(sd_bus_message* m, bool scoped) {
  return scoped ? track_sender(m) : std::string();
}

// ---- Session notices and log lines ----

void Service::on_notice(const TavrinSessionNotice& notice) {
  sd_bus_emit_signal(bus_, path_.c_str(), kInterface, "SessionNotice", "ytt", notice.event,
                     static_cast<std::uint64_t>(notice.reconnects),
                     static_cast<std::uint64_t>(notice.restarts));
  if (notice.event == TAVRIN_SESSION_STATE_RESTORED) {
    holdings_.retry_pending();
    if (preset_) {
      std::string failure;
      if (apply_preset(settings_only(*preset_), device_, holdings_, preset_source_, failure) !=
          TAVRIN_OK) {
        std::fprintf(stderr, "tavrind: preset after restore: %s\n", failure.c_str());
      }
    }
  }
  broadcast(RecordKind::Notice, notice_record(notice, monotonic_ns()));
}

void Service::drain_notices() {
  TavrinSessionNotice notice{};
  while (tavrin_session_stream_try_recv(notices_, &notice)) on_notice(notice);
}

void Service::drain_logs() {
  TavrinLogLine line{};
  while (tavrin_log_stream_try_recv(logs_, &line)) {
    broadcast(RecordKind::Log, log_record(line, monotonic_ns()));
  }
}

int Service::on_notice_ready(sd_event_source*, int, uint32_t, void* userdata) {
  static_cast<Service*>(userdata)->drain_notices();
  return 0;
}

int Service::on_log_ready(sd_event_source*, int, uint32_t, void* userdata) {
  static_cast<Service*>(userdata)->drain_logs();
  return 0;
}

void Service::broadcast(RecordKind kind, const std::vector<std::uint8_t>& record) {
  std::vector<FanoutFeed*> closed;
  for (auto& feed : fanout_feeds_) {
    if (feed->kind == kind && !feed->sink.send(record)) closed.push_back(feed.get());
  }
  for (FanoutFeed* feed : closed) end_fanout_feed(feed);
}

// ---- Firmware ----

int Service::start_firmware(sd_bus_message* m, std::uint8_t target, FirmwareJob::Work work,
                            sd_bus_error* error) {
  if (firmware_) {
    sd_bus_error_set(error, "org.tavrin.Error.Busy",
                     "a firmware step is already running; wait for its reply");
    return -EBUSY;
  }
  auto job = std::make_unique<FirmwareJob>();
  if (!job->start(std::move(work))) return -errno;
  const int r =
      sd_event_add_io(loop_, &firmware_source_, job->fd(), EPOLLIN, on_firmware_message, this);
  if (r < 0) {
    tavrin_device_abort_update(device_, target);
    return r;
  }
  firmware_ = std::move(job);
  firmware_target_ = target;
  firmware_call_ = sd_bus_message_ref(m);
  return 1;  // the reply comes when the step ends
}

int Service::on_firmware_message(sd_event_source*, int, uint32_t, void* userdata) {
  auto* self = static_cast<Service*>(userdata);
  const bool running = self->firmware_->take_messages([&](const FirmwareJob::Message& msg) {
    if (!msg.done) {
      sd_bus_emit_signal(self->bus_, self->path_.c_str(), kInterface, "FirmwareProgress", "tt",
                         msg.sent, msg.total);
      return;
    }
    if (msg.status == TAVRIN_OK) {
      sd_bus_reply_method_return(self->firmware_call_, "");
    } else {
      sd_bus_reply_method_errorf(self->firmware_call_, error_name(msg.status).c_str(), "%s",
                                 msg.text);
    }
  });
  if (!running) {
    self->firmware_source_ = sd_event_source_disable_unref(self->firmware_source_);
    self->firmware_call_ = sd_bus_message_unref(self->firmware_call_);
    self->firmware_.reset();
  }
  return 0;
}

// ---- Streams ----

namespace {

// Streams one client may hold at once: each holds a library subscription
// and two descriptors.
constexpr std::size_t kStreamsPerClient = 16;

}  // namespace

bool Service::stream_allowed(sd_bus_message* m, sd_bus_error* error) {
  const char* sender = sd_bus_message_get_sender(m);
  const std::string name = sender != nullptr ? sender : "";
  std::size_t held = 0;
  for (const auto& f : input_feeds_) held += f->owner == name;
  for (const auto& f : fanout_feeds_) held += f->owner == name;
  if (held < kStreamsPerClient) return true;
  bad_argument(error, "a client holds at most 16 streams; close one first");
  return false;
}

int Service::open_input_stream(sd_bus_message* m, const std::vector<TavrinCatchFilter>& filters,
                               bool caught, int& client_fd, sd_bus_error* error) {
  if (!stream_allowed(m, error)) return -EMFILE;
  auto feed = std::make_unique<InputFeed>();
  feed->service = this;
  const TavrinStatus status =
      caught ? tavrin_device_catch_events(device_, filters.data(), filters.size(), &feed->events)
             : tavrin_device_input_events(device_, filters.data(), filters.size(), &feed->stream);
  if (status != TAVRIN_OK) return library_error(error, status);
  if (!feed->sink.open(client_fd)) return -errno;
  const int library_fd =
      caught ? tavrin_event_stream_fd(feed->events) : tavrin_input_stream_fd(feed->stream);
  int r = sd_event_add_io(loop_, &feed->ready, library_fd, EPOLLIN, on_input_ready, feed.get());
  if (r >= 0) {
    r = sd_event_add_io(loop_, &feed->hangup, feed->sink.fd(), EPOLLRDHUP, on_input_hangup,
                        feed.get());
  }
  if (r < 0) {
    close(client_fd);
    return r;
  }
  feed->owner = track_sender(m);
  input_feeds_.push_back(std::move(feed));
  return 0;
}

int Service::open_fanout_stream(sd_bus_message* m, RecordKind kind, int& client_fd,
                                sd_bus_error* error) {
  if (!stream_allowed(m, error)) return -EMFILE;
  auto feed = std::make_unique<FanoutFeed>();
  feed->service = this;
  feed->kind = kind;
  if (!feed->sink.open(client_fd)) return -errno;
  const int r = sd_event_add_io(loop_, &feed->hangup, feed->sink.fd(), EPOLLRDHUP, on_fanout_hangup,
                                feed.get());
  if (r < 0) {
    close(client_fd);
    return r;
  }
  feed->owner = track_sender(m);
  fanout_feeds_.push_back(std::move(feed));
  return 0;
}

void Service::drain_input(InputFeed& feed) {
  if (feed.events != nullptr) {
    // Caught events are large; one record at a time off the heap.
    auto event = std::make_unique<TavrinCatchEvent>();
    while (tavrin_event_stream_try_recv(feed.events, event.get())) {
      if (!feed.sink.send(catch_record(*event, monotonic_ns()))) {
        end_input_feed(&feed);
        return;
      }
    }
    return;
  }
  TavrinInputEvent event{};
  while (tavrin_input_stream_try_recv(feed.stream, &event)) {
    if (!feed.sink.send(input_record(event, monotonic_ns()))) {
      end_input_feed(&feed);
      return;
    }
  }
}

int Service::on_input_ready(sd_event_source*, int, uint32_t, void* userdata) {
  auto* feed = static_cast<InputFeed*>(userdata);
  feed->service->drain_input(*feed);
  return 0;
}

int Service::on_input_hangup(sd_event_source*, int, uint32_t, void* userdata) {
  auto* feed = static_cast<InputFeed*>(userdata);
  feed->service->end_input_feed(feed);
  return 0;
}

int Service::on_fanout_hangup(sd_event_source*, int, uint32_t, void* userdata) {
  auto* feed = static_cast<FanoutFeed*>(userdata);
  feed->service->end_fanout_feed(feed);
  return 0;
}

void Service::end_input_feed(InputFeed* feed) {
  std::erase_if(input_feeds_, [&](const auto& f) { return f.get() == feed; });
}

void Service::end_fanout_feed(FanoutFeed* feed) {
  std::erase_if(fanout_feeds_, [&](const auto& f) { return f.get() == feed; });
}

}  // namespace tavrind
