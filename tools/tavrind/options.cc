#include "options.h"

#include <cctype>
#include <cstdio>
#include <string_view>

#include "tavrin.h"

namespace tavrind {

namespace {

constexpr const char* kUsage =
    "usage: tavrind [--port PATH | --id ID] [--session | --system | --address ADDRESS]\n"
    "               [--instance NAME] [--preset FILE|DIR]\n"
    "Holds one Tavrin box and shares it on D-Bus as org.tavrin.Box.NAME.\n"
    "  --port PATH        the box on this serial port\n"
    "  --id ID            the box with this MAC address or USB serial number\n"
    "                     (neither: the first box found)\n"
    "  --session          the session bus (the default)\n"
    "  --system           the system bus\n"
    "  --address ADDRESS  the bus at this D-Bus address\n"
    "  --instance NAME    the bus name's last element (default: from the port or id)\n"
    "  --preset FILE|DIR  apply this preset (or the directory's preset for the box)\n"
    "                     at open and whenever the box comes back\n"
    "  --help, --version\n"
    "Exit codes: 0 stopped by SIGTERM or SIGINT, 1 failure, 2 bad usage, 3 no box\n"
    "found, 4 the box speaks another protocol version.\n";

bool valid_instance(std::string_view name) {
  if (name.empty() || name.size() > 200 || std::isdigit(static_cast<unsigned char>(name[0]))) {
    return false;
  }
  for (char c : name) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '_') return false;
  }
  return true;
}

}  // namespace

std::string instance_name(const std::string& port_or_id) {
  std::string_view text = port_or_id;
  constexpr std::string_view kDev = "/dev/";
  if (text.substr(0, kDev.size()) == kDev) text.remove_prefix(kDev.size());
  std::string out;
  for (char c : text) {
    out += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
  }
  if (out.empty() || std::isdigit(static_cast<unsigned char>(out[0]))) out.insert(0, "_");
  return out;
}

std::optional<Options> parse_options(int argc, char** argv, int& exit_code) {
  Options o;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--help" || arg == "-h") {
      std::fputs(kUsage, stdout);
      exit_code = 0;
      return std::nullopt;
    } else if (arg == "--version") {
      std::printf("tavrind, libtavrin %s\n", tavrin_version_string());
      exit_code = 0;
      return std::nullopt;
    } else if (arg == "--port" && has_value) {
      o.port = argv[++i];
    } else if (arg == "--id" && has_value) {
      o.id = argv[++i];
    } else if (arg == "--instance" && has_value) {
      o.instance = argv[++i];
    } else if (arg == "--preset" && has_value) {
      o.preset = argv[++i];
    } else if (arg == "--session") {
      o.bus = BusKind::Session;
    } else if (arg == "--system") {
      o.bus = BusKind::System;
    } else if (arg == "--address" && has_value) {
      o.bus = BusKind::Address;
      o.address = argv[++i];
    } else {
      std::fprintf(stderr, "tavrind: bad argument '%s' (see 'tavrind --help')\n", argv[i]);
      exit_code = kExitUsage;
      return std::nullopt;
    }
  }
  if (!o.port.empty() && !o.id.empty()) {
    std::fprintf(stderr, "tavrind: give --port or --id, not both\n");
    exit_code = kExitUsage;
    return std::nullopt;
  }
  if (!o.instance.empty() && !valid_instance(o.instance)) {
    std::fprintf(stderr,
                 "tavrind: --instance takes letters, digits and '_', not starting with a digit\n");
    exit_code = kExitUsage;
    return std::nullopt;
  }
  return o;
}

}  // namespace tavrind
