#include "capi/error.h"

#include "error/error_kinds.h"

namespace tavrin::capi {

namespace {


thread_local LastError t_last_error;

}  // namespace

LastError& last_error() { return t_last_error; }

void store_error(std::string_view message, std::uint8_t proto) {
  LastError& le = t_last_error;
  le.message.assign(message);
  le.proto = proto;
}

TavrinStatus succeed() {
  LastError& le = t_last_error;
  le.message.clear();
  le.proto = 0;
  return TAVRIN_OK;
}

TavrinStatus status_for(ErrorKind kind) {
  switch (kind) {
#define TAVRIN_KIND_STATUS(kind, status, format) \
  case ErrorKind::kind: return TAVRIN_##status;
    TAVRIN_ERROR_KINDS(TAVRIN_KIND_STATUS)
#undef TAVRIN_KIND_STATUS
  }
  // Only a value outside ErrorKind gets here: an internal fault.
  return TAVRIN_ERR_INTERNAL;
}

const char* status_name(TavrinStatus status) {
  // Every status of the header is a case here (the switch warning is an
  // error), and two kinds with one status would be a duplicate case.
  switch (status) {
    case TAVRIN_OK: return "TAVRIN_OK";
    case TAVRIN_ERR_INVALID_ARGUMENT: return "TAVRIN_ERR_INVALID_ARGUMENT";
    case TAVRIN_ERR_INTERNAL: return "TAVRIN_ERR_INTERNAL";
#define TAVRIN_STATUS_NAME(kind, status, format) \
  case TAVRIN_##status: return "TAVRIN_" #status;
      TAVRIN_ERROR_KINDS(TAVRIN_STATUS_NAME)
#undef TAVRIN_STATUS_NAME
  }
  return "TAVRIN_ERR_UNKNOWN";
}

TavrinStatus record(const Error& error) {
  store_error(error.message(), error.box_proto());
  return status_for(error.kind());
}

TavrinStatus reject(std::string_view message) {
  store_error(message, 0);
  return TAVRIN_ERR_INVALID_ARGUMENT;
}

}  // namespace tavrin::capi

extern "C" TAVRIN_API const char* tavrin_status_name(TavrinStatus status) {
  return tavrin::capi::status_name(status);
}
